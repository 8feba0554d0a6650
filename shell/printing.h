#pragma once
// Printing what a browser page shows, as a desktop browser does it:
//
//   auto* printer = new PagePrinter(page, window); // a child of the page
//   printer->print(true);                          // from the toolbar or window.print()
//
// The page is taken as it is when printing is asked for: the engine makes a PDF of it (text
// stays text) before anything else happens, and a navigation the page starts meanwhile waits
// for it (holds() answers the page's navigation requests). A PDF that the page shows is
// printed as the document, not as the viewer around it. Then comes the print dialog: to a
// printer, the pages are drawn from that PDF; to a file, the PDF itself is written, proposed
// in the user's download folder.

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>

class QPrinter;
class QWebEnginePage;
class QWidget;

namespace corvana {

class PagePrinter final : public QObject {
    Q_OBJECT
public:
    PagePrinter(QWebEnginePage* page, QWidget* window);
    ~PagePrinter() override;

    // Starts printing; `prompt` shows the print dialog, otherwise the default printer prints.
    // False when a print is still under way (nothing happens then).
    bool print(bool prompt);
    bool busy() const { return busy_; }

    // For the page's navigation requests: true while the page is being taken, the navigation
    // is kept and started once that is done.
    bool holds(const QUrl& url, bool backForward);

    // Keeps the page's navigations from now until the page has been taken (or release()).
    void hold() { taking_ = true; }
    void release();

    // Where failures go (default: the error display); tests and callers may replace it.
    std::function<void(const QString&)> onFailure;

private:
    void taken(const QByteArray& pdf, const QString& fileName);
    void output(const QByteArray& pdf, const QString& fileName);
    void fail(const QString& why);

    QWebEnginePage* page_;
    QPointer<QWidget> window_;
    bool busy_ = false;
    bool taking_ = false;
    bool prompt_ = true;
    QUrl held_;
    bool heldBackForward_ = false;
    int generation_ = 0;
};

// Draws each page of `pdf` onto `printer`, fitted to its page; false when it cannot be read.
bool printPdfDocument(const QByteArray& pdf, QPrinter& printer);

} // namespace corvana
