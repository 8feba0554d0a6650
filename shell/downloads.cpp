#include "shell/downloads.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "shell/downloadspanel.h"
#include "util/downloadname.h"
#include "widgets/messages.h"
#include "widgets/prompts.h"

namespace corvana {
namespace {

std::string text(const QString& s) {
    return s.toStdString();
}

// What the engine may still append to the name it writes into while the download runs.
constexpr std::size_t kEngineSuffixBytes = sizeof(".download") - 1;

// A hidden name beside the target that nothing else uses, within the file-name limit.
QString partPath(const QString& target) {
    const QFileInfo info(target);
    for (;;) {
        const QString tag =
            QStringLiteral(".%1.part")
                .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
        const std::string name =
            hiddenPartName(info.fileName().toStdString(), tag.toStdString(), kEngineSuffixBytes);
        const QString candidate = info.absoluteDir().filePath(QString::fromStdString(name));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

// The engine's reasons that mean the connection ended before the file did. 38 is the
// engine's "content length mismatch" (the server promised more than it sent), which this
// Qt names "canceled by the user".
bool brokenOff(QWebEngineDownloadRequest::DownloadInterruptReason reason) {
    const int r = reason;
    return (r >= QWebEngineDownloadRequest::NetworkFailed &&
            r <= QWebEngineDownloadRequest::NetworkInvalidRequest) ||
           r == 38;
}

QString brokenOffText(qint64 arrived, qint64 total) {
    const QString of = total > 0 ? QStringLiteral(" von %1").arg(byteCount(total)) : QString();
    const QString ofEn = total > 0 ? QStringLiteral(" of %1").arg(byteCount(total)) : QString();
    return QStringLiteral("Die Verbindung wurde unterbrochen, %1%2 sind angekommen. / The "
                          "connection was broken off; %1%3 arrived.")
        .arg(byteCount(arrived), of, ofEn);
}

// One accepted download, from the engine's start to the file under its final name, shown
// in a row of the downloads panel.
class Download final : public QObject {
public:
    Download(QWebEngineDownloadRequest* request, QString target, bool replace, QWidget* window,
             QObject* owner)
        : QObject(owner), target_(std::move(target)), part_(partPath(target_)), replace_(replace),
          window_(window) {
        row_ = DownloadsPanel::of(window)->add(QFileInfo(target_).fileName());
        row_->state(QStringLiteral("Speichern / Save: %1").arg(target_));
        row_->onCancel([this] {
            cancelled_ = true;
            if (request_)
                request_->cancel();
        });
        attach(request);
    }

    // Takes the engine's request for this download: the first one, or the one it makes
    // when it goes on after a broken-off connection (same id, same answer). The engine goes
    // on with a Range request where the server allows it; otherwise it would start again
    // from byte 0 without a word, which is refused here and said.
    void attach(QWebEngineDownloadRequest* request) {
        if (request_ && request_ != request) {
            const bool restart = request_->receivedBytes() < arrived_;
            request_->disconnect(this);
            if (restart) {
                request_ = request;
                request->cancel();
                end(brokenOffText(arrived_, total_));
                return;
            }
            resumedFrom_ = arrived_;
        }
        request_ = request;
        request->setDownloadDirectory(QFileInfo(part_).absolutePath());
        request->setDownloadFileName(QFileInfo(part_).fileName());
        connect(request, &QWebEngineDownloadRequest::receivedBytesChanged, this,
                &Download::progress, Qt::UniqueConnection);
        connect(request, &QWebEngineDownloadRequest::totalBytesChanged, this, &Download::progress,
                Qt::UniqueConnection);
        connect(request, &QWebEngineDownloadRequest::stateChanged, this, &Download::changed,
                Qt::UniqueConnection);
        request->accept();
    }

    ~Download() override {
        // The tool closes while still loading: nothing is left behind.
        if (!done_) {
            if (request_) {
                request_->disconnect(this);
                request_->cancel();
            }
            QFile::remove(part_);
        }
    }

private:
    void progress() {
        if (!request_ || done_)
            return;
        arrived_ = std::max(arrived_, request_->receivedBytes());
        if (request_->totalBytes() > 0)
            total_ = request_->totalBytes();
        if (row_)
            row_->progress(request_->receivedBytes(), total_);
        if (resumedFrom_ > 0 && row_)
            row_->state(QStringLiteral("Fortgesetzt ab %1 / Resumed from %1: %2")
                            .arg(byteCount(resumedFrom_), target_));
    }

    void changed(QWebEngineDownloadRequest::DownloadState state) {
        if (done_ || !request_)
            return;
        switch (state) {
        case QWebEngineDownloadRequest::DownloadCompleted:
            place();
            break;
        case QWebEngineDownloadRequest::DownloadCancelled:
            end(cancelled_ ? QStringLiteral("Abgebrochen / Cancelled")
                           : brokenOffText(arrived_, total_));
            break;
        case QWebEngineDownloadRequest::DownloadInterrupted: {
            // The engine keeps an interrupted file to go on with later; here it ends.
            progress();
            const auto reason = request_->interruptReason();
            const QString why = brokenOff(reason) ? brokenOffText(arrived_, total_)
                                                  : QStringLiteral("Fehlgeschlagen / Failed: %1")
                                                        .arg(request_->interruptReasonString());
            end(why);
            break;
        }
        default:
            break;
        }
    }

    // Moves the complete part file to its name.
    void place() {
        std::error_code ec;
        bool replace = replace_;
        if (!replace && QFileInfo::exists(target_)) {
            // Made by someone else while the download ran.
            replace = ui::Question(
                text(QStringLiteral("Die Datei %1 gibt es schon. Ersetzen? / The file %1 already "
                                    "exists. Replace it?")
                         .arg(target_)),
                window_ ? window_->window() : nullptr);
        }
        if (!replace && QFileInfo::exists(target_))
            return end(QStringLiteral("Nicht gespeichert, die Datei gibt es schon / Not saved, "
                                      "the file exists"));
        if (replace)
            std::filesystem::rename(part_.toStdString(), target_.toStdString(), ec);
        else if (!QFile::rename(part_, target_))
            ec = std::make_error_code(std::errc::io_error);
        if (ec)
            return end(QStringLiteral("Fehlgeschlagen / Failed: %1")
                           .arg(QString::fromStdString(ec.message())));
        finish();
        if (row_)
            row_->saved(target_);
    }

    // Ends without a file: the part file goes, the row says why.
    void end(const QString& why) {
        finish();
        if (request_)
            request_->cancel();
        QFile::remove(part_);
        if (row_)
            row_->ended(why);
    }

    void finish() {
        done_ = true;
        if (request_)
            request_->disconnect(this);
        deleteLater();
    }

    QPointer<QWebEngineDownloadRequest> request_;
    QString target_;
    QString part_;
    bool replace_;
    QPointer<QWidget> window_;
    QPointer<DownloadRow> row_;
    qint64 arrived_ = 0;     // the most that arrived in any attempt
    qint64 total_ = -1;      // what the server announced
    qint64 resumedFrom_ = 0; // where the engine went on after a broken-off connection
    bool cancelled_ = false; // by the user
    bool done_ = false;
};

// Downloads that someone else takes: page and address, until their request comes.
std::vector<std::pair<QPointer<QWebEnginePage>, QUrl>>& leftAlone() {
    static std::vector<std::pair<QPointer<QWebEnginePage>, QUrl>> claims;
    return claims;
}

} // namespace

void DownloadController::leaveNext(QWebEnginePage* page, const QUrl& url) {
    leftAlone().emplace_back(page, url);
}

DownloadController::DownloadController(QWebEnginePage* page, QWidget* window)
    : QObject(page), page_(page), window_(window) {
    // The profile may serve several pages; each controller takes its own page's downloads.
    connect(page->profile(), &QWebEngineProfile::downloadRequested, this,
            [this](QWebEngineDownloadRequest* request) {
                if (request->page() == page_)
                    ui::guarded([&] { requested(request); });
            });
}

QString DownloadController::downloadFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        folder = QDir::homePath();
    return folder;
}

QWidget* DownloadController::dialogParent() const {
    return window_ ? window_->window() : nullptr;
}

void DownloadController::requested(QWebEngineDownloadRequest* request) {
    auto& claims = leftAlone();
    claims.erase(
        std::remove_if(claims.begin(), claims.end(), [](const auto& c) { return !c.first; }),
        claims.end());
    const auto claimed = std::find_if(claims.begin(), claims.end(), [&](const auto& c) {
        return c.first == page_ && c.second == request->url();
    });
    if (claimed != claims.end()) {
        claims.erase(claimed);
        return;
    }
    if (QPointer<QObject> running = running_.value(request->id())) {
        static_cast<Download*>(running.data())->attach(request);
        return;
    }
    // The engine waits for the answer inside this signal: an unanswered request is refused
    // when it returns, and nothing is written.
    const QString name =
        QString::fromStdString(safeDownloadName(request->suggestedFileName().toStdString()));
    QString proposed = QDir(downloadFolder()).filePath(name);
    for (;;) {
        const QString target = ui::askSaveFileName(proposed, dialogParent());
        if (target.isEmpty()) {
            request->cancel();
            return;
        }
        const bool exists = QFileInfo::exists(target);
        if (exists && !ui::Question(text(QStringLiteral("Die Datei %1 gibt es schon. Ersetzen? / "
                                                        "The file %1 already exists. Replace it?")
                                             .arg(target)),
                                    dialogParent())) {
            proposed = target;
            continue;
        }
        running_.removeIf([](const auto& entry) { return entry.value().isNull(); });
        running_.insert(request->id(), new Download(request, target, exists, window_, this));
        return;
    }
}

} // namespace corvana
