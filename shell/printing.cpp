/*
 * Turns what a page shows into a PDF and prints it. print() first asks a script whether the page
 * is the engine's PDF viewer: an ordinary page is rendered to PDF by the engine, a shown PDF is
 * downloaded again into a temporary folder and read back. Either way taken() receives the bytes
 * and releases any navigation held meanwhile, and output() either writes them to the chosen file
 * or hands them to printPdfDocument, which draws each page onto the printer. busy_ spans the whole
 * run, taking_ only the capture, and generation_ lets callbacks of an earlier run drop out.
 */
#include "shell/printing.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWidget>
#include <algorithm>

#include "shell/downloads.h"
#include "util/downloadname.h"
#include "util/errors.h"
#include "widgets/messages.h"

namespace corvana {
namespace {

constexpr const char* kPrintFailed = "Der Druckauftrag ist fehlgeschlagen";
constexpr const char* kNotTaken = "Die Seite konnte nicht fuer den Druck aufbereitet werden / The "
                                  "page could not be prepared for printing";

// True when the page shows a PDF in the engine's viewer rather than a page of its own.
const char* const kShowsPdf = R"JS((function () {
  if (document.contentType === "application/pdf") return true;
  var e = document.querySelector("embed");
  return !!(e && e.type === "application/pdf" && document.body &&
            document.body.children.length === 1);
})())JS";

// The name a printout is proposed under: the document's own for a PDF, else the page title's.
QString proposedName(const QWebEnginePage* page, bool pdf) {
    // For a PDF the last path segment of the address, so /files/report.pdf gives report.pdf; for a
    // page its title.
    QString name = pdf ? QFileInfo(page->url().path()).fileName() : page->title();
    if (name.isEmpty())
        name = pdf ? QStringLiteral("Dokument") : QStringLiteral("Seite");
    // The suffix check ignores case, so Report.PDF keeps its name while a title such as Invoice
    // becomes Invoice.pdf.
    if (!name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        name += QStringLiteral(".pdf");
    return QString::fromStdString(safeDownloadName(name.toStdString()));
}

} // namespace

PagePrinter::PagePrinter(QWebEnginePage* page, QWidget* window)
    : QObject(page), page_(page), window_(window) {}

PagePrinter::~PagePrinter() = default;

bool PagePrinter::print(bool prompt) {
    if (busy_)
        return false;
    // busy_ refuses a second print until taken() has finished; taking_ makes holds() keep
    // navigations while the page is captured; prompt_ is read later by output().
    busy_ = taking_ = true;
    prompt_ = prompt;
    // Each run gets a new number; every callback below compares it with generation_ and drops out
    // when another run has started since, and the QPointer drops it when the printer is gone.
    const int generation = ++generation_;
    QPointer<PagePrinter> self(this);
    page_->runJavaScript(
        QString::fromLatin1(kShowsPdf), QWebEngineScript::ApplicationWorld,
        [self, generation](const QVariant& pdf) {
            if (!self || self->generation_ != generation)
                return;
            QWebEnginePage* page = self->page_;
            // A result that is not true, including an invalid variant from a failed script, counts
            // as an ordinary page.
            if (!pdf.toBool()) {
                const QString name = proposedName(page, false);
                // Rendered with a default-constructed QPrinter's page layout; an empty result
                // reaches taken() and is reported as not prepared.
                page->printToPdf(
                    [self, generation, name](const QByteArray& bytes) {
                        if (self && self->generation_ == generation)
                            self->taken(bytes, name);
                    },
                    QPrinter().pageLayout());
                return;
            }
            // The viewer holds the document, but gives nothing of it out: it is fetched
            // again, in this page's session, into a folder of its own.
            auto folder = std::make_shared<QTemporaryDir>();
            const QUrl url = page->url();
            const QString name = proposedName(page, true);
            auto* profile = page->profile();
            // Kept in a shared pointer so the handler can disconnect itself after the first
            // matching request.
            auto connection = std::make_shared<QMetaObject::Connection>();
            *connection = connect(
                profile, &QWebEngineProfile::downloadRequested, self,
                [self, generation, folder, url, name, page,
                 connection](QWebEngineDownloadRequest* request) {
                    // Downloads of other pages or other addresses pass by untouched; only the one
                    // this page starts for url is taken.
                    if (request->page() != page || request->url() != url)
                        return;
                    disconnect(*connection);
                    // A fixed file name in a folder of its own, so the read below knows where to
                    // look whatever name the server suggests.
                    request->setDownloadDirectory(folder->path());
                    request->setDownloadFileName(QStringLiteral("document.pdf"));
                    connect(request, &QWebEngineDownloadRequest::isFinishedChanged, self,
                            [self, generation, folder, name, request] {
                                if (!request->isFinished() || self->generation_ != generation)
                                    return;
                                QByteArray bytes;
                                QFile file(
                                    QDir(folder->path()).filePath(QStringLiteral("document.pdf")));
                                // A download that did not complete, or a file that cannot be
                                // opened, leaves bytes empty, which taken() reports as a failure.
                                if (request->state() ==
                                        QWebEngineDownloadRequest::DownloadCompleted &&
                                    file.open(QIODevice::ReadOnly))
                                    bytes = file.readAll();
                                self->taken(bytes, name);
                            });
                    request->accept();
                });
            // Announced to DownloadController before page->download() starts, so the request taken
            // above belongs to this printer rather than being the user's download.
            DownloadController::leaveNext(page, url);
            page->download(url, QStringLiteral("document.pdf"));
        });
    return true;
}

// Called from acceptNavigationRequest: while the page is being taken the navigation is refused
// there and remembered here; only the latest is kept, so a second request replaces the first.
bool PagePrinter::holds(const QUrl& url, bool backForward) {
    if (!taking_)
        return false;
    held_ = url;
    heldBackForward_ = backForward;
    return true;
}

void PagePrinter::release() {
    taking_ = false;
    // A second release finds held_ empty and only clears taking_.
    const QUrl url = std::exchange(held_, QUrl());
    if (url.isEmpty())
        return;
    // The navigation the page asked for while it was being taken, started as it was meant.
    auto* history = page_->history();
    // A held back or forward navigation is replayed through history when the neighbouring entry
    // still has that address, so the history position moves as it would have; otherwise, and for
    // any other kind, the address is loaded anew.
    if (heldBackForward_ && history->canGoBack() && history->backItem().url() == url)
        page_->triggerAction(QWebEnginePage::Back);
    else if (heldBackForward_ && history->canGoForward() && history->forwardItem().url() == url)
        page_->triggerAction(QWebEnginePage::Forward);
    else
        page_->load(url);
}

void PagePrinter::taken(const QByteArray& pdf, const QString& fileName) {
    // Released before the dialog, so the page moves on while the user chooses a printer.
    release();
    if (pdf.isEmpty()) {
        busy_ = false;
        fail(QString::fromUtf8(kNotTaken));
        return;
    }
    // busy_ stays set while the dialog and the printing run, so a print asked for meanwhile
    // returns false.
    ui::guarded([&] { output(pdf, fileName); });
    busy_ = false;
}

void PagePrinter::output(const QByteArray& pdf, const QString& fileName) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(page_->title());
    // Without prompt the printer's default settings are used as they are.
    if (prompt_) {
        // The dialog's file name field is found by its object name; when there is none the
        // proposal is skipped.
        QPrintDialog dialog(&printer, window_ ? window_->window() : nullptr);
        // To a file, the printout is proposed where downloads go, not in the home folder.
        if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("filename")))
            edit->setText(QDir(DownloadController::downloadFolder()).filePath(fileName));
        if (dialog.exec() != QDialog::Accepted)
            return;
    }
    // Printing to a PDF file writes the captured bytes unchanged through QSaveFile, which replaces
    // the target only on a successful commit; a failed write reports the file name and the error
    // text.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        // The PDF as it was taken: text stays text, a shown PDF stays the same file.
        QSaveFile file(printer.outputFileName());
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
            fail(QStringLiteral("Die Datei %1 konnte nicht geschrieben werden / The file %1 could "
                                "not be written: %2")
                     .arg(printer.outputFileName(), file.errorString()));
        return;
    }
    // Any other output, such as a real printer, gets the pages drawn from the PDF.
    if (!printPdfDocument(pdf, printer))
        fail(QString::fromUtf8(kPrintFailed));
}

void PagePrinter::fail(const QString& why) {
    if (onFailure)
        onFailure(why);
    else
        ui::showDefaultError(EBrowserError(why.toStdString()));
}

bool printPdfDocument(const QByteArray& pdf, QPrinter& printer) {
    QTemporaryFile file;
    // QPdfDocument loads from a path, so the bytes go through a temporary file, removed when file
    // goes out of scope.
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        return false;
    QPdfDocument document;
    if (document.load(file.fileName()) != QPdfDocument::Error::None || document.pageCount() < 1)
        return false;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // Drawn at the printer's resolution, at most 300 dpi: sharp on paper, bounded in memory.
    const double dpi = std::min(300, printer.resolution());
    for (int i = 0; i < document.pageCount(); ++i) {
        // Each page after the first starts a new sheet; the first uses the one painter.begin()
        // opened.
        if (i > 0 && !printer.newPage())
            return false;
        const QSizeF points = document.pagePointSize(i);
        const QRect area = painter.viewport();
        // A page with no size is skipped without drawing, and the loop goes on.
        if (points.isEmpty() || area.isEmpty())
            continue;
        // Points are 1/72 inch: an A4 page of 595 x 842 points at 300 dpi becomes an image of 2479
        // x 3508 pixels.
        const QSize pixels = (points * dpi / 72.0).toSize();
        const QImage image = document.render(i, pixels);
        // Scaled to the viewport keeping the page's proportions and placed at its top left, so a
        // page of another shape leaves space at the right or bottom.
        QSize fitted = points.toSize().scaled(area.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(area.topLeft(), fitted), image);
    }
    // The result of end() decides success, so a failure finishing the job is reported too.
    return painter.end();
}

} // namespace corvana
