#include "shell/downloads.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <filesystem>
#include <system_error>

#include "util/downloadname.h"
#include "widgets/messages.h"
#include "widgets/prompts.h"

namespace corvana {
namespace {

std::string text(const QString& s) {
    return s.toStdString();
}

// A hidden name beside the target that nothing else uses.
QString partPath(const QString& target) {
    const QFileInfo info(target);
    for (;;) {
        const QString candidate = info.absoluteDir().filePath(
            QStringLiteral(".%1.%2.part")
                .arg(info.fileName())
                .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0')));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

// The small window of one running download: what goes where, how far, and a cancel button.
class DownloadWindow final : public QDialog {
public:
    DownloadWindow(const QString& target, QWidget* parent) : QDialog(parent) {
        setObjectName(QStringLiteral("DownloadWindow"));
        setWindowTitle(QStringLiteral("Download"));
        setAttribute(Qt::WA_DeleteOnClose, false);
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(QStringLiteral("Speichern / Save: %1").arg(target), this);
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
        bar = new QProgressBar(this);
        bar->setObjectName(QStringLiteral("progress"));
        bar->setRange(0, 0); // size unknown until the engine says
        layout->addWidget(bar);
        auto* row = new QHBoxLayout();
        row->addStretch();
        cancel = new QPushButton(QStringLiteral("Abbrechen / Cancel"), this);
        cancel->setObjectName(QStringLiteral("cancel"));
        row->addWidget(cancel);
        layout->addLayout(row);
    }
    QProgressBar* bar;
    QPushButton* cancel;

protected:
    void reject() override { cancel->click(); } // Escape and the window's close box cancel too
};

// One accepted download, from the engine's start to the file under its final name.
class Download final : public QObject {
public:
    Download(QWebEngineDownloadRequest* request, QString target, bool replace, QWidget* parent,
             QObject* owner)
        : QObject(owner), request_(request), target_(std::move(target)), part_(partPath(target_)),
          replace_(replace), name_(QFileInfo(target_).fileName()) {
        window_ = new DownloadWindow(target_, parent);
        connect(window_->cancel, &QPushButton::clicked, this, [this] {
            if (request_)
                request_->cancel();
        });
        attach(request);
        window_->show();
    }

    // Takes the engine's request for this download: the first one, or the one it makes
    // when it starts a broken-off download again from the beginning (same id, same answer).
    void attach(QWebEngineDownloadRequest* request) {
        if (request_ && request_ != request)
            request_->disconnect(this);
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
        // The window went away while still loading: nothing is left behind.
        if (!done_) {
            if (request_) {
                request_->disconnect(this);
                request_->cancel();
            }
            QFile::remove(part_);
        }
        delete window_.data();
    }

private:
    void progress() {
        if (!request_ || !window_)
            return;
        const qint64 total = request_->totalBytes();
        if (total > 0) {
            // Per mille, so that sizes beyond an int's range still fit the bar.
            window_->bar->setRange(0, 1000);
            window_->bar->setValue(static_cast<int>(request_->receivedBytes() * 1000 / total));
        }
    }

    void changed(QWebEngineDownloadRequest::DownloadState state) {
        if (done_ || !request_)
            return;
        switch (state) {
        case QWebEngineDownloadRequest::DownloadCompleted:
            finish(place());
            break;
        case QWebEngineDownloadRequest::DownloadCancelled:
            QFile::remove(part_);
            finish([this] {
                ui::MessageBox(text(QStringLiteral("Der Download von %1 wurde abgebrochen. / "
                                                   "The download of %1 was cancelled.")
                                        .arg(name_)),
                               ui::MsgIcon::Information);
            });
            break;
        case QWebEngineDownloadRequest::DownloadInterrupted: {
            // The engine keeps an interrupted file to resume it; we do not resume, so it goes.
            const QString reason = request_->interruptReasonString();
            request_->disconnect(this);
            request_->cancel();
            QFile::remove(part_);
            failed(reason);
            break;
        }
        default:
            break;
        }
    }

    // Moves the complete part file to its name; returns what to tell the user.
    std::function<void()> place() {
        std::error_code ec;
        bool replace = replace_;
        if (!replace && QFileInfo::exists(target_)) {
            // Made by someone else while the download ran.
            replace = ui::Question(
                text(QStringLiteral("Die Datei %1 gibt es schon. Ersetzen? / The file %1 already "
                                    "exists. Replace it?")
                         .arg(target_)),
                window_);
        }
        if (!replace && QFileInfo::exists(target_)) {
            QFile::remove(part_);
            return [this] { failed(QStringLiteral("Die Datei gibt es schon / The file exists")); };
        }
        if (replace)
            std::filesystem::rename(part_.toStdString(), target_.toStdString(), ec);
        else if (!QFile::rename(part_, target_))
            ec = std::make_error_code(std::errc::io_error);
        if (ec) {
            QFile::remove(part_);
            const QString why = QString::fromStdString(ec.message());
            return [this, why] { failed(why); };
        }
        return [this] {
            ui::MessageBox(text(QStringLiteral("Gespeichert / Saved: %1").arg(target_)),
                           ui::MsgIcon::Information);
        };
    }

    void failed(const QString& reason) {
        finish([this, reason] {
            ui::MessageBox(text(QStringLiteral("Der Download von %1 ist fehlgeschlagen: %2 / "
                                               "The download of %1 failed: %2")
                                    .arg(name_, reason)),
                           ui::MsgIcon::Stop);
        });
    }

    // Closes the window first, then says how it ended (the box may run a modal loop).
    void finish(const std::function<void()>& tell) {
        done_ = true;
        if (request_)
            request_->disconnect(this);
        if (window_)
            window_->hide();
        ui::guarded(tell);
        deleteLater();
    }

    QPointer<QWebEngineDownloadRequest> request_;
    QString target_;
    QString part_;
    bool replace_;
    QString name_;
    QPointer<DownloadWindow> window_;
    bool done_ = false;
};

} // namespace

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
        running_.insert(request->id(), new Download(request, target, exists, dialogParent(), this));
        return;
    }
}

} // namespace corvana
