// The main window's browser doing what a browser does, against the portal stand-in's files
// section: downloads and their panel, the PDF viewer, sign-in, printing, a refused
// certificate, windows a page opens, and denied permissions. The dialogs are driven through
// their widgets, the page through the mouse where only a click will do.
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

#include "shell/application.h"
#include "shell/appstate.h"
#include "shell/corvanabrowser.h"
#include "shell/downloadspanel.h"
#include "tests/support/scratchdir.h"
#include "tests/support/waitfor.h"
#include "tools/portal/standin.h"
#include "util/wholefile.h"
#include "widgets/messages.h"

using namespace corvana;
namespace fs = std::filesystem;

using corvana::test::waitFor;

namespace {

const char* const kUser = "haendler";
const char* const kPassword = "Geh3im:Passwort"; // as tools/portal/files.py expects
// The Authorization value the sign-in test expects on the wire and searches for in every written
// file. It has to stay in step with kUser and kPassword.
const char* const kPasswordBasic = "aGYuolKzUXG5L6HqO0ufZmTbt1H6a8H5";

// Lets `ms` pass inside waitFor with a condition that never holds. Used where a test checks that
// something did not happen.
void settle(int ms) {
    waitFor([] { return false; }, ms);
}

// Every file under `root` with its size, except under `skip` and the toolkit's file dialog's
// own settings (its recent folders, QtProject.conf), which any save dialog writes.
std::map<std::string, std::uintmax_t> tree(const fs::path& root, const fs::path& skip = {}) {
    std::map<std::string, std::uintmax_t> files;
    std::error_code ec;
    // With the error_code overloads, a missing root gives an empty map instead of an exception.
    for (auto it = fs::recursive_directory_iterator(root, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The skipped folder is itself an entry. Disabling recursion there keeps the iterator out
        // of everything under it.
        if (!skip.empty() && it->path() == skip) {
            it.disable_recursion_pending();
            continue;
        }
        // QtProject.conf is left out by name wherever it lies, so a save dialog's settings never
        // show as a written file.
        if (it->is_regular_file(ec) && it->path().filename() != "QtProject.conf")
            files[it->path().string()] = it->file_size(ec);
    }
    return files;
}

// Returns the sorted names in `folder`, empty when the folder does not exist. Tests compare the
// result with an exact list, so a leftover part file shows as an extra entry.
std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Acts on each modal dialog as it is shown, in the order the test scripted; a dialog nobody
// scripted is cancelled and counted, so that no test blocks on one.
class DialogDriver : public QObject {
public:
    using Action = std::function<void(QDialog*)>;
    // A filter on the application sees the Show event of every widget, so no dialog has to be
    // known beforehand.
    DialogDriver() { qApp->installEventFilter(this); }
    ~DialogDriver() override { qApp->removeEventFilter(this); }

    void then(Action a) { actions_.push_back(std::move(a)); }
    bool idle() const { return actions_.empty(); }

    std::vector<std::string> seen; // object name, else class name, of each one shown
    int unexpected = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* d = qobject_cast<QDialog*>(o);
        // Only modal top-level dialogs are handled. Returning false lets the Show event through,
        // so the dialog still opens.
        if (e->type() != QEvent::Show || !d || !d->isWindow() ||
            d->windowModality() == Qt::NonModal)
            return false;
        seen.push_back(d->objectName().isEmpty() ? d->metaObject()->className()
                                                 : d->objectName().toStdString());
        // The action runs from a zero timer in the event loop, not inside the Show event. The
        // QPointer turns a dialog deleted in the meantime into a no-op.
        QPointer<QDialog> p(d);
        QTimer::singleShot(0, this, [this, p] {
            if (!p)
                return;
            // An unscripted dialog is rejected and counted. TearDown fails the test on any such
            // count.
            if (actions_.empty()) {
                ++unexpected;
                p->reject();
                return;
            }
            // Actions are taken first in, first out, so a test must queue them in the order its
            // dialogs appear.
            Action a = std::move(actions_.front());
            actions_.pop_front();
            a(p);
        });
        return false;
    }

private:
    std::deque<Action> actions_;
};

// Clicks the first button with `role` across all button boxes. Without one the test fails and the
// dialog is rejected, so nothing stays blocked.
void clickRole(QDialog* d, QDialogButtonBox::ButtonRole role) {
    for (auto* box : d->findChildren<QDialogButtonBox*>())
        for (auto* b : box->buttons())
            if (box->buttonRole(b) == role) {
                b->click();
                return;
            }
    ADD_FAILURE() << "no button of role " << role << " in " << d->metaObject()->className();
    d->reject();
}

void click(QDialog* d, const char* name) {
    auto* b = d->findChild<QPushButton*>(QString::fromLatin1(name));
    // ASSERT_NE in a void helper returns only from this helper. A missing button fails the test
    // but does not stop the caller.
    ASSERT_NE(b, nullptr) << name;
    b->click();
}

// What the save dialog offered before the test typed anything: its folder as an absolute path, and
// the text in its file name field.
struct Proposal {
    std::string folder, name;
};

// The save dialog: notes what it proposes, types `path` unless empty, presses "Save".
DialogDriver::Action save(Proposal* seen, const std::string& path = {}) {
    return [seen, path](QDialog* d) {
        auto* fd = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(fd, nullptr) << "not the save dialog";
        auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        // Read before setText, so the recorded proposal is what the tool offered, not what the
        // test typed.
        if (seen)
            *seen = {fd->directory().absolutePath().toStdString(), edit->text().toStdString()};
        if (!path.empty())
            edit->setText(QString::fromStdString(path));
        // The accept role is the Save button.
        clickRole(fd, QDialogButtonBox::AcceptRole);
    };
}

DialogDriver::Action cancel() {
    return [](QDialog* d) { clickRole(d, QDialogButtonBox::RejectRole); };
}

// Presses the push button whose object name is `button`, such as "yes" or "no" in the question
// box.
DialogDriver::Action answer(const char* button) {
    return [button](QDialog* d) { click(d, button); };
}

// The print dialog: notes the file it proposes, prints to the file `path`.
DialogDriver::Action printToFile(std::string* proposed, const std::string& path) {
    return [proposed, path](QDialog* d) {
        ASSERT_NE(qobject_cast<QPrintDialog*>(d), nullptr) << "not the print dialog";
        auto* printers = d->findChild<QComboBox*>(QStringLiteral("printers"));
        auto* file = d->findChild<QLineEdit*>(QStringLiteral("filename"));
        ASSERT_TRUE(printers && file) << "the toolkit's print dialog changed";
        printers->setCurrentIndex(printers->count() - 1); // "Print to File (PDF)"
        // The name is read only after file output is chosen, so the check sees the file name
        // proposed for printing to a file.
        if (proposed)
            *proposed = file->text().toStdString();
        file->setText(QString::fromStdString(path));
        clickRole(d, QDialogButtonBox::AcceptRole);
    };
}

// What the downloads panel's rows say, newest first.
std::vector<std::string> panelStates(QWidget* window) {
    std::vector<std::string> out;
    auto* panel = window->findChild<DownloadsPanel*>(QStringLiteral("DownloadsPanel"));
    // No panel yet gives an empty list, which rowCount reads as zero rows.
    if (!panel)
        return out;
    for (auto* row : panel->findChildren<DownloadRow*>())
        out.push_back(row->stateText().toStdString());
    return out;
}

// Takes the addresses the tool hands to the desktop (open a file, show a folder).
class DesktopRecorder : public QObject {
    Q_OBJECT
public:
    // Routes every file: URL passed to QDesktopServices::openUrl to open() instead of the desktop,
    // so opening a file and showing its folder are recorded without starting anything. The
    // destructor removes the handler again.
    DesktopRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~DesktopRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    std::vector<std::string> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url.toLocalFile().toStdString()); }
};

// Extracts the text with the pdftotext command into the temp folder. A failing command gives a
// marker text that no expectation matches.
std::string pdfText(const fs::path& pdf) {
    const fs::path txt = fs::temp_directory_path() / (pdf.filename().string() + ".txt");
    const std::string cmd = "pdftotext '" + pdf.string() + "' '" + txt.string() + "'";
    if (std::system(cmd.c_str()) != 0)
        return "(pdftotext failed)";
    return ReadWholeFile(txt);
}

// Members initialise in declaration order. HOME and XDG_CONFIG_HOME are set before the portal
// server starts, and the host variables need that server already running.
class PortalBrowsing : public ::testing::Test {
protected:
    test::TempDir root;
    fs::path home = fs::path(root.path()) / "home";
    fs::path downloads = home / "Downloads";
    // The comma operator creates the home folder before its path is handed to ScopedEnv.
    test::ScopedEnv homeEnv{"HOME", (fs::create_directories(home), home.string())};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (home / ".config").string()};
    tools::PortalStandIn portal;
    // The stand-in is the portal: the window keeps to the portal's hosts.
    test::ScopedEnv hostInt{"CORVANA_PORTAL_HOST_INT", portal.host()};
    test::ScopedEnv hostDe{"CORVANA_PORTAL_HOST_DE", portal.host()};
    // Every message box the tool shows, recorded by the hook set in SetUp. Almost every test
    // expects it to stay empty.
    std::vector<ui::MessageRecord> boxes;
    DialogDriver dialogs;

    void SetUp() override {
        ui::setMessageHook([this](const ui::MessageRecord& r) { boxes.push_back(r); });
        CreateWindowSet(); // not shown: showing asks for the login first
    }
    void TearDown() override {
        // Checked before the windows go away. An action still queued means its dialog never
        // appeared.
        EXPECT_TRUE(dialogs.idle()) << "a scripted dialog never came";
        EXPECT_EQ(dialogs.unexpected, 0);
        DestroyWindowSet();
        ui::setMessageHook(nullptr);
    }

    QString url(const std::string& path) const {
        return QString::fromStdString("http://" + portal.host() + path);
    }
    QWebEnginePage* page() const {
        return qobject_cast<QWebEngineView*>(Form4->WebBrowser1->widget())->page();
    }
    // toHtml answers asynchronously, so the result is awaited in the event loop. With no answer
    // within 10 seconds the result is empty.
    QString html() const {
        QString out;
        bool done = false;
        page()->toHtml([&](const QString& h) {
            out = h;
            done = true;
        });
        waitFor([&] { return done; }, 10000);
        return out;
    }
    // Matches a whole line of the portal's request log, such as a request line "GET /path
    // HTTP/1.1" or a header line that follows it.
    bool requested(const std::string& line) const {
        const auto r = portal.requests();
        return std::find(r.begin(), r.end(), line) != r.end();
    }
    // Opens the start page of the files section; the downloads start from links on a page.
    void openFiles() {
        Form4->WebBrowser1->Navigate(url("/Dateien/"));
        // The heading text is the sign that the start page has loaded, not merely been asked for.
        ASSERT_TRUE(waitFor([&] { return html().contains("Dateien / Files"); }));
    }
    void follow(const std::string& path) {
        // As a click on the page's link would: the page itself goes to the address.
        page()->runJavaScript(QStringLiteral("location.href = %1;")
                                  .arg(QStringLiteral("\"%1\"").arg(QString::fromStdString(path))));
    }
    // The newest download's row, once it has ended (its cancel button gone).
    std::string ended() const {
        // Polls until the last row has its cancel button hidden, then reads that row's state text.
        // If waitFor gives up, the result is empty.
        std::string state;
        waitFor([&] {
            auto* panel = Form4->findChild<DownloadsPanel*>(QStringLiteral("DownloadsPanel"));
            auto rows = panel ? panel->findChildren<DownloadRow*>() : QList<DownloadRow*>();
            if (rows.isEmpty())
                return false;
            DownloadRow* newest = rows.back();
            if (newest->findChild<QPushButton*>(QStringLiteral("cancel"))->isVisible() ||
                !newest->findChild<QPushButton*>(QStringLiteral("cancel"))->isHidden())
                return false;
            state = newest->stateText().toStdString();
            return true;
        });
        return state;
    }
    // Tests read this before follow() and wait for it to grow, so they wait for their own
    // download's row rather than an earlier one.
    size_t rowCount() const { return panelStates(Form4).size(); }
    // The main window on the (offscreen) screen, for pages that need a real click.
    QWidget* showWindow() {
        dialogs.then([](QDialog* d) { d->reject(); }); // the login window at the first showing
        Form4->show();
        // Waits until the window is visible and the queued reject has used up the login dialog.
        EXPECT_TRUE(waitFor([&] { return Form4->isVisible() && dialogs.idle(); }));
        return Form4->WebBrowser1->widget();
    }
    // A click that reaches the engine before the page's first frame is drawn hits nothing:
    // the click waits until the page has gone through two animation frames.
    void clickPage(QPoint at) {
        auto* view = qobject_cast<QWebEngineView*>(Form4->WebBrowser1->widget());
        // The focus proxy is the widget that actually receives the input. It exists only once the
        // engine has set the view up.
        ASSERT_TRUE(waitFor([&] { return view->focusProxy() != nullptr; }));
        // Two nested animation frames: the inner callback runs only after a frame of the page has
        // been produced.
        page()->runJavaScript(
            QStringLiteral("window.__drawn = false; requestAnimationFrame(function () {"
                           " requestAnimationFrame(function () { window.__drawn = true; }); });"));
        // Each poll sends a fresh query and waits up to 10 seconds for its asynchronous answer.
        ASSERT_TRUE(waitFor([&] {
            bool drawn = false, answered = false;
            page()->runJavaScript(QStringLiteral("window.__drawn === true"),
                                  [&](const QVariant& v) {
                                      drawn = v.toBool();
                                      answered = true;
                                  });
            waitFor([&] { return answered; }, 10000);
            return drawn;
        }));
        // The click goes to the focus proxy at `at`, in that widget's coordinates.
        QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, at);
    }
    // Collects the visible top-level windows named BrowserWindow. A closed window that has not yet
    // been deleted does not count.
    std::vector<QWidget*> browserWindows() const {
        std::vector<QWidget*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("BrowserWindow") && w->isVisible())
                out.push_back(w);
        return out;
    }
};

TEST_F(PortalBrowsing, AnAttachmentIsSavedByteIdenticalInTheDownloadFolder) {
    // Fetched straight from the server as the reference. Requiring more than 100 bytes keeps an
    // empty or error answer from passing.
    const std::string bytes = portal.fetch("/__file/price.zip");
    ASSERT_GT(bytes.size(), 100u);
    openFiles();
    Proposal proposed;
    dialogs.then(save(&proposed));
    follow("/Dateien/price.zip");
    const fs::path saved = downloads / "price.zip";
    EXPECT_EQ(ended(), "Gespeichert / Saved: " + saved.string());
    EXPECT_EQ(proposed.folder, downloads.string());
    EXPECT_EQ(proposed.name, "price.zip");
    EXPECT_EQ(ReadWholeFile(saved), bytes);
    // An exact list: a part file left next to the saved file fails here.
    EXPECT_EQ(names(downloads), std::vector<std::string>{"price.zip"}) << "a part file stayed";
    EXPECT_EQ(dialogs.seen, std::vector<std::string>{"SaveDialog"});
    EXPECT_TRUE(boxes.empty()) << "a box stopped the user: " << boxes.front().text;
    EXPECT_TRUE(html().contains("Dateien / Files")) << "the page went away";

    // the panel's row opens the file and shows its folder
    DesktopRecorder desktop;
    // findChild takes the first DownloadRow, which in this test is the only one.
    auto* row = Form4->findChild<DownloadRow*>(QStringLiteral("DownloadRow"));
    row->findChild<QPushButton*>(QStringLiteral("open"))->click();
    row->findChild<QPushButton*>(QStringLiteral("folder"))->click();
    EXPECT_EQ(desktop.opened, (std::vector<std::string>{saved.string(), downloads.string()}));
}

TEST_F(PortalBrowsing, ANameOfTheFull255BytesIsSavedUnderItsName) {
    // 121 two-byte sequences give 242 bytes. With the 8 bytes of "Katalog-" and the 5 of "x.zip",
    // the name is 255 bytes, the usual limit for a single file name.
    const std::string name = "Katalog-" + [] {
        std::string a;
        for (int i = 0; i < 121; ++i)
            a += "\xc3\xa4";
        return a;
    }() + "x.zip";
    ASSERT_EQ(name.size(), 255u);
    openFiles();
    Proposal proposed;
    dialogs.then(save(&proposed));
    follow("/Dateien/lang.zip");
    const fs::path saved = downloads / name;
    EXPECT_EQ(ended(), "Gespeichert / Saved: " + saved.string());
    EXPECT_EQ(proposed.name, name);
    EXPECT_EQ(names(downloads), std::vector<std::string>{name});
    // The expected content is price.zip's, so lang.zip serves the same bytes under the long name.
    EXPECT_EQ(ReadWholeFile(saved), portal.fetch("/__file/price.zip"));
}

TEST_F(PortalBrowsing, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
    fs::create_directories(downloads);
    const fs::path target = downloads / "price.zip";
    std::ofstream(target) << "mine";
    openFiles();

    // no: the save dialog comes back; cancelled there, nothing is written
    dialogs.then(save(nullptr));
    dialogs.then(answer("no"));
    dialogs.then(cancel());
    follow("/Dateien/price.zip");
    // Waits for all three dialogs. The settle then gives a wrongly started write time to reach the
    // file before it is checked.
    ASSERT_TRUE(waitFor([&] { return dialogs.seen.size() == 3; }));
    EXPECT_EQ(dialogs.seen, (std::vector<std::string>{"SaveDialog", "QuestionBox", "SaveDialog"}));
    settle(500);
    EXPECT_EQ(ReadWholeFile(target), "mine");
    EXPECT_EQ(names(downloads), std::vector<std::string>{"price.zip"});
    EXPECT_TRUE(boxes.empty());

    // yes: replaced
    dialogs.then(save(nullptr));
    dialogs.then(answer("yes"));
    follow("/Dateien/price.zip");
    EXPECT_EQ(ended(), "Gespeichert / Saved: " + target.string());
    EXPECT_EQ(ReadWholeFile(target), portal.fetch("/__file/price.zip"));
    EXPECT_EQ(names(downloads), std::vector<std::string>{"price.zip"});
}

TEST_F(PortalBrowsing, HostileServerNamesLandInsideTheDownloadFolder) {
    const std::string bytes = portal.fetch("/__file/price.zip");
    const std::string passwd = ReadWholeFile("/etc/passwd");
    openFiles();
    // A snapshot of everything under the test root except the download folder, taken before the
    // hostile downloads so it can be compared afterwards.
    const auto outside = tree(root.path(), downloads);
    // ../../x, /etc/passwd, a name with a newline, ".."
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE("hostile name " + std::to_string(n));
        // Each round starts without a download folder, so the single entry found afterwards is
        // this round's file.
        fs::remove_all(downloads);
        Proposal proposed;
        dialogs.then(save(&proposed));
        const size_t before = rowCount();
        follow("/Dateien/hostile?n=" + std::to_string(n));
        ASSERT_TRUE(waitFor([&] { return rowCount() > before; }));
        const std::string state = ended();
        EXPECT_EQ(proposed.folder, downloads.string());
        // No separators and no line breaks, so the name cannot point outside the folder or span
        // lines.
        EXPECT_EQ(proposed.name.find_first_of("/\\\n\r"), std::string::npos) << proposed.name;
        // No leading dot, which also rules out the name ".." and hidden files.
        EXPECT_NE(proposed.name.front(), '.') << proposed.name;
        const auto inside = names(downloads);
        ASSERT_EQ(inside.size(), 1u);
        EXPECT_EQ(inside[0], proposed.name);
        EXPECT_EQ(state, "Gespeichert / Saved: " + (downloads / inside[0]).string());
        EXPECT_EQ(ReadWholeFile(downloads / inside[0]), bytes);
    }
    EXPECT_EQ(tree(root.path(), downloads), outside) << "something was written outside";
    EXPECT_EQ(ReadWholeFile("/etc/passwd"), passwd);
}

TEST_F(PortalBrowsing, ACancelledDownloadLeavesNothing) {
    openFiles();
    dialogs.then(save(nullptr));
    follow("/Dateien/slow.zip");
    QWidget* row = nullptr;
    // Progress above zero means bytes have arrived, so the cancel hits a download in flight rather
    // than one not yet started.
    ASSERT_TRUE(waitFor([&] {
        row = Form4->findChild<DownloadRow*>(QStringLiteral("DownloadRow"));
        return row && row->isVisible() &&
               row->findChild<QProgressBar*>(QStringLiteral("progress"))->value() > 0;
    })) << "no progress shown";
    // Something must be in the folder before the cancel, or the emptiness check at the end would
    // prove nothing.
    EXPECT_FALSE(names(downloads).empty()) << "nothing being written";
    row->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    EXPECT_EQ(ended(), "Abgebrochen / Cancelled");
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(waitFor([&] { return names(downloads).empty(); }, 5000))
        << "left behind: " << names(downloads).front();
}

TEST_F(PortalBrowsing, ClosingTheToolDuringADownloadLeavesNothing) {
    openFiles();
    dialogs.then(save(nullptr));
    follow("/Dateien/slow.zip");
    ASSERT_TRUE(waitFor([&] { return !names(downloads).empty(); })) << "nothing being written";
    // The windows go away while the file is still being written. The folder must then be empty
    // within 5 seconds.
    DestroyWindowSet();
    EXPECT_TRUE(waitFor([&] { return names(downloads).empty(); }, 5000))
        << "left behind: " << names(downloads).front();
    EXPECT_TRUE(boxes.empty());
}

// The server breaks the connection off half-way through the file. Where it answers Range
// requests the download goes on from there; where not, it ends and says so, without
// starting again from the beginning.
TEST_F(PortalBrowsing, ADownloadThatBreaksOffGoesOnWhereTheServerAllowsItElseSaysSo) {
    const std::string whole = portal.fetch("/__file/slow.zip");
    // Half the file size, rounded down, is where the transfer breaks off. For 1001 bytes that is
    // 500, the offset the resumed request must ask from.
    const std::string half = std::to_string(whole.size() / 2);
    struct Row {
        const char* path;
        bool resumes;
    };
    openFiles();
    for (const Row& r :
         {Row{"/Dateien/abbruch.zip?range=1", true}, Row{"/Dateien/abbruch.zip", false}}) {
        SCOPED_TRACE(r.path);
        fs::remove_all(downloads);
        portal.reset();
        dialogs.then(save(nullptr));
        const size_t before = rowCount();
        follow(r.path);
        ASSERT_TRUE(waitFor([&] { return rowCount() > before; }));
        const std::string state = ended();
        std::vector<std::string> ranges;
        for (const auto& line : portal.requests())
            if (line.rfind("Range: ", 0) == 0)
                ranges.push_back(line);
        // A broken connection must not be reported as a cancel by the user.
        EXPECT_EQ(state.find("canceled by the user"), std::string::npos) << state;
        if (r.resumes) {
            EXPECT_EQ(state, "Gespeichert / Saved: " + (downloads / "katalog.zip").string());
            // The first request's Range line reads "Range: -", and the resumed one asks from byte
            // `half` to the end.
            EXPECT_EQ(ranges, (std::vector<std::string>{"Range: -", "Range: bytes=" + half + "-"}));
            EXPECT_TRUE(ReadWholeFile(downloads / "katalog.zip") == whole) << "not the same bytes";
        } else {
            EXPECT_EQ(state, "Die Verbindung wurde unterbrochen, " + half + " Bytes von " +
                                 std::to_string(whole.size()) +
                                 " Bytes sind angekommen. / The connection was broken off; " +
                                 half + " Bytes of " + std::to_string(whole.size()) +
                                 " Bytes arrived.");
            // asked once; a second request would have started again from byte 0
            EXPECT_LE(ranges.size(), 2u);
            // Every logged request shows "Range: -", so none asked from an offset.
            EXPECT_TRUE(std::all_of(ranges.begin(), ranges.end(),
                                    [](const std::string& l) { return l == "Range: -"; }));
            // The download that could not resume must not leave its partial file behind.
            EXPECT_TRUE(waitFor([&] { return names(downloads).empty(); }, 5000))
                << "left behind: " << names(downloads).front();
        }
    }
    // One save dialog per round: the resumed download did not ask again.
    EXPECT_EQ(dialogs.seen, (std::vector<std::string>{"SaveDialog", "SaveDialog"}));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PortalBrowsing, APdfIsShownByTheEnginesViewer) {
    openFiles();
    follow("/Dateien/manual.pdf");
    ASSERT_TRUE(waitFor([&] {
        // The address staying on the PDF while the page names application/pdf shows that the
        // viewer has it, not a download.
        return Form4->WebBrowser1->LocationURL() == url("/Dateien/manual.pdf") &&
               html().contains("application/pdf");
    })) << html().toStdString();
    settle(500);
    EXPECT_TRUE(dialogs.seen.empty());
    EXPECT_TRUE(boxes.empty());
    // Showing a PDF saves nothing.
    EXPECT_TRUE(names(downloads).empty());
}

TEST_F(PortalBrowsing, ASignInPromptAnswersTheChallengeAndNothingIsKept) {
    // The request line for the protected page. The log line after each such line is the
    // Authorization it carried.
    const std::string before = "GET /Dateien/geschuetzt.html HTTP/1.1";
    // cancelled: the server's refusal is shown, no credentials sent
    dialogs.then(cancel());
    Form4->WebBrowser1->Navigate(url("/Dateien/geschuetzt.html"));
    ASSERT_TRUE(waitFor([&] { return html().contains("Anmeldung erforderlich"); }));
    EXPECT_EQ(dialogs.seen, std::vector<std::string>{"SignInDialog"});

    // a wrong password first: the second prompt says the answer was not accepted
    QString prompts[2];
    // Both prompts are queued at once and capture by reference. They run within this test, so
    // `prompts` outlives them.
    for (int i = 0; i < 2; ++i)
        dialogs.then([&, i](QDialog* d) {
            prompts[i] =
                d->findChild<QWidget*>(QStringLiteral("text"))->property("text").toString();
            d->findChild<QLineEdit*>(QStringLiteral("user"))->setText(kUser);
            auto* pw = d->findChild<QLineEdit*>(QStringLiteral("password"));
            EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
            // The first answer is wrong, so the second prompt must say the sign-in was refused.
            pw->setText(i == 0 ? QStringLiteral("falsch") : QString::fromLatin1(kPassword));
            click(d, "signIn");
        });
    Form4->WebBrowser1->Navigate(url("/Dateien/geschuetzt.html"));
    ASSERT_TRUE(waitFor([&] { return html().contains("Rechnungen / Invoices"); }));
    const std::string asked = "Der Server 127.0.0.1:" + std::to_string(portal.port()) +
                              " verlangt eine Anmeldung (Corvana Portal). / The server 127.0.0.1:" +
                              std::to_string(portal.port()) +
                              " asks you to sign in (Corvana Portal).";
    EXPECT_EQ(prompts[0].toStdString(), asked);
    EXPECT_EQ(prompts[1].toStdString(),
              "Die Anmeldung wurde nicht angenommen, bitte erneut versuchen. / The sign-in was not "
              "accepted, please try again.\n\n" +
                  asked);
    const auto r = portal.requests();
    // each request line is followed by the Authorization it carried
    std::vector<std::string> carried;
    // Pairs each request for the page with the log line that follows it. One request without
    // credentials per navigation, the wrong answer and the right one make at least four.
    for (size_t i = 0; i + 1 < r.size(); ++i)
        if (r[i] == before)
            carried.push_back(r[i + 1]);
    ASSERT_GE(carried.size(), 4u);
    EXPECT_EQ(carried.back(), std::string("Authorization: Basic ") + kPasswordBasic);
    // The right credentials appear exactly once: they were sent for this request and not repeated.
    EXPECT_EQ(std::count(carried.begin(), carried.end(), carried.back()), 1)
        << "the credentials went out more than once";
    EXPECT_TRUE(boxes.empty());

    // nothing of the answer is written anywhere under the user's folders
    for (const auto& [file, size] : tree(root.path())) {
        const std::string content = ReadWholeFile(file);
        EXPECT_EQ(content.find(kPassword), std::string::npos) << file;
        EXPECT_EQ(content.find(kPasswordBasic), std::string::npos) << file;
    }
}

TEST_F(PortalBrowsing, ThePagesPrintButtonOpensThePrintDialog) {
    dialogs.then(cancel());
    Form4->WebBrowser1->Navigate(url("/Dateien/drucken.html"));
    // The page's own print button opens the dialog as the page loads, with no click from the test.
    ASSERT_TRUE(waitFor([&] { return !dialogs.seen.empty(); })) << "no print dialog";
    EXPECT_EQ(dialogs.seen[0], "QPrintDialog");
    // the toolbar's button opens the same dialog
    dialogs.then(cancel());
    // AdvToolBarButton4 is the toolbar's print button.
    Form4->AdvToolBarButton4->click();
    ASSERT_TRUE(waitFor([&] { return dialogs.seen.size() == 2; }));
    EXPECT_EQ(dialogs.seen[1], "QPrintDialog");
    // Time for a message box that might follow the cancelled print to appear.
    settle(300);
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
}

// "Print, then back to the list": the printout is the page that asked, as text.
TEST_F(PortalBrowsing, APageThatPrintsAndMovesOnPrintsItselfAsText) {
    const fs::path out = fs::path(root.path()) / "rechnung.pdf";
    std::string proposed;
    dialogs.then(printToFile(&proposed, out.string()));
    Form4->WebBrowser1->Navigate(url("/Dateien/weiter.html"));
    ASSERT_TRUE(waitFor([&] { return fs::exists(out); })) << "nothing printed";
    // The proposed file lies in the download folder and is named after the page.
    EXPECT_EQ(proposed, (downloads / "Rechnung.pdf").string());
    const std::string text = pdfText(out);
    EXPECT_NE(text.find("Rechnung 4711"), std::string::npos) << text;
    // The page moves on to the list after printing. The list's word being absent shows that the
    // printed page is the one that asked.
    EXPECT_EQ(text.find("Liste"), std::string::npos) << "the next page was printed";
    // Under 200000 bytes means a PDF of text; an image of the page would be larger.
    EXPECT_LT(fs::file_size(out), 200000u) << "a picture of the page, not its text";
    // and the page went on as it meant to
    EXPECT_TRUE(waitFor([&] { return html().contains("Liste / List"); }));
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
}

TEST_F(PortalBrowsing, APdfShownInTheWindowIsPrintedAsTheDocumentAndSavedAsTheFile) {
    openFiles();
    follow("/Dateien/manual.pdf");
    ASSERT_TRUE(waitFor([&] { return html().contains("application/pdf"); }));
    const fs::path out = downloads / "kopie.pdf";
    std::string proposed;
    dialogs.then(printToFile(&proposed, out.string()));
    Form4->AdvToolBarButton4->click();
    ASSERT_TRUE(waitFor([&] { return fs::exists(out); })) << "nothing printed";
    EXPECT_EQ(proposed, (downloads / "manual.pdf").string());
    // Byte for byte the server's PDF: printing a shown PDF writes the document itself.
    EXPECT_EQ(ReadWholeFile(out), portal.fetch("/__file/manual.pdf")) << "not the document";
    EXPECT_NE(pdfText(out).find("Handbuch"), std::string::npos);
    // Only the printed copy is in the folder. The viewer's fetch of the PDF was not also saved
    // there.
    EXPECT_EQ(names(downloads), std::vector<std::string>{"kopie.pdf"}) << "the fetch was saved too";
    EXPECT_EQ(dialogs.seen, std::vector<std::string>{"QPrintDialog"});
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
}

// Windows a page opens: a form posted into one, one opened unasked.
TEST_F(PortalBrowsing, AFormPostedToANewWindowKeepsItsBodyAndUnaskedPopUpsAreBlocked) {
    // Shown, because the form is sent by a real mouse click.
    showWindow();
    Form4->WebBrowser1->Navigate(url("/Dateien/fenster.html"));
    ASSERT_TRUE(waitFor([&] { return html().contains("Bestellen / Order"); }));
    // the pop-up the page opened by itself is blocked, and the user told
    ASSERT_TRUE(waitFor([&] { return !Form4->StatusBar1->currentMessage().isEmpty(); }));
    EXPECT_EQ(Form4->StatusBar1->currentMessage().toStdString(),
              "Ein Fenster der Seite wurde blockiert / A pop-up of the page was blocked");
    EXPECT_TRUE(browserWindows().empty());

    clickPage({200, 30}); // the form, target=_blank, method=post
    ASSERT_TRUE(waitFor([&] { return requested("POST /Dateien/bestellung HTTP/1.1"); }));
    const auto r = portal.requests();
    const auto post = std::find(r.begin(), r.end(), "POST /Dateien/bestellung HTTP/1.1");
    // The log line after the POST request line carries the posted body.
    ASSERT_NE(post + 1, r.end());
    EXPECT_EQ(post[1], "Body: artikel=QYX12345-PQ&menge=3");
    ASSERT_TRUE(waitFor([&] { return browserWindows().size() == 1; }));
    QWidget* order = browserWindows()[0];
    EXPECT_TRUE(waitFor([&] {
        return order->windowTitle() == QStringLiteral("Bestellung - Corvana Halvern GmbH");
    })) << order->windowTitle().toStdString();

    // the portal page stayed; no window went to the blocked page
    EXPECT_EQ(Form4->WebBrowser1->LocationURL(), url("/Dateien/fenster.html"));
    // The blocked pop-up would have loaded liste.html. No request for it shows that it never
    // loaded anywhere.
    EXPECT_FALSE(requested("GET /Dateien/liste.html HTTP/1.1"));
    // the window closes by its own button
    order->findChild<QAction*>(QStringLiteral("close"))->trigger();
    EXPECT_TRUE(waitFor([&] { return browserWindows().empty(); }));
    EXPECT_TRUE(boxes.empty());
}

// The usual print view, a window the page opens empty and writes into, is refused like an
// unasked pop-up (the engine here crashes on such windows): the tool stays, and so does the
// portal page.
TEST_F(PortalBrowsing, AWindowFilledByScriptIsRefusedWithANoteAndThePortalPageStays) {
    showWindow();
    Form4->WebBrowser1->Navigate(url("/Dateien/fenster.html?still"));
    ASSERT_TRUE(waitFor([&] { return html().contains("Bestellen / Order"); }));
    // With ?still the page opens nothing on load, so any message that follows comes from the
    // click.
    EXPECT_TRUE(Form4->StatusBar1->currentMessage().isEmpty());
    clickPage({200, 110}); // window.open('') and document.write
    ASSERT_TRUE(waitFor([&] { return !Form4->StatusBar1->currentMessage().isEmpty(); }));
    EXPECT_EQ(Form4->StatusBar1->currentMessage().toStdString(),
              "Ein Fenster der Seite wurde blockiert / A pop-up of the page was blocked");
    EXPECT_TRUE(browserWindows().empty());
    // The page that asked keeps its own content in the main view.
    EXPECT_TRUE(html().contains("Druckansicht / Print view"));
    EXPECT_EQ(Form4->WebBrowser1->LocationURL(), url("/Dateien/fenster.html?still"));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PortalBrowsing, CameraMicrophoneLocationAndNotificationsAreDeniedWithoutAsking) {
    Form4->WebBrowser1->Navigate(url("/Dateien/kamera.html"));
    // Location is asked too, but the engine here has no position source: it never asks us
    // and the page gets no answer at all. Where it asks, the same refusal holds (code 1).
    const std::map<std::string, std::set<std::string>> expected = {
        {"camera", {"NotAllowedError"}},
        {"microphone", {"NotAllowedError"}},
        {"notifications", {"denied"}},
    };
    std::map<std::string, std::string> answers;
    // The page reports each answer as a request "GET /Dateien/antwort?name=value". Each poll
    // rebuilds the map from the whole log until camera, microphone and notifications have all
    // reported.
    ASSERT_TRUE(waitFor(
        [&] {
            answers.clear();
            const std::string prefix = "GET /Dateien/antwort?";
            for (const auto& line : portal.requests()) {
                if (line.rfind(prefix, 0) != 0)
                    continue;
                // For "GET /Dateien/antwort?camera=NotAllowedError HTTP/1.1" the pair is
                // "camera=NotAllowedError", which is split at its first '='.
                const std::string pair =
                    line.substr(prefix.size(), line.find(' ', prefix.size()) - prefix.size());
                answers[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
            }
            return std::all_of(expected.begin(), expected.end(),
                               [&](const auto& e) { return answers.count(e.first) == 1; });
        },
        30000))
        << answers.size() << " answers";
    // Time for a late location answer to arrive before the checks.
    settle(500);
    // Location may not answer at all; only a grant fails here.
    EXPECT_NE(answers["location"], "granted");
    for (const auto& [what, allowed] : expected)
        EXPECT_EQ(allowed.count(answers[what]), 1u) << what << ": " << answers[what];
    EXPECT_TRUE(dialogs.seen.empty());
    EXPECT_TRUE(boxes.empty());
}

// A server of ours with a certificate made for the test: signed by nobody the engine trusts.
class SelfSignedPortal : public PortalBrowsing {
protected:
    fs::path cert = fs::path(root.path()) / "cert.pem";
    fs::path key = fs::path(root.path()) / "key.pem";
    fs::path log = fs::path(root.path()) / "tls.log";
    std::unique_ptr<tools::PortalStandIn> tls;

    void SetUp() override {
        const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "
                                "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                                key.string() + "' -out '" + cert.string() + "' 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << "openssl could not make a certificate";
        // --log names the file where the TLS server writes its requests. A refusal before any
        // request leaves the file empty.
        tls = std::make_unique<tools::PortalStandIn>(
            std::vector<std::string>{"--tls", cert.string(), key.string(), "--log", log.string()});
        // The base SetUp runs last, so the windows are made only once the certificate and the TLS
        // server exist.
        PortalBrowsing::SetUp();
    }
};

TEST_F(SelfSignedPortal, ThePageIsRefusedWithAPageOfOurOwnThatNamesTheHost) {
    // `ok` starts true, so only a reported failed load counts.
    bool finished = false, ok = true;
    QObject::connect(page(), &QWebEnginePage::loadFinished, page(), [&](bool good) {
        finished = true;
        ok = good;
    });
    const QString address = QStringLiteral("https://127.0.0.1:%1/Dateien/").arg(tls->port());
    Form4->WebBrowser1->Navigate(address);
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_FALSE(ok);
    ASSERT_TRUE(waitFor([&] { return html().contains("Zertifikat nicht vertrauenswuerdig"); }))
        << html().toStdString();
    const QString shown = html();
    EXPECT_FALSE(shown.contains("Dateien / Files")) << "the page was loaded";
    const QString host = QStringLiteral("127.0.0.1:%1").arg(tls->port());
    EXPECT_TRUE(shown.contains(QStringLiteral("Das Zertifikat des Portals <span class=\"host\">%1"
                                              "</span> ist nicht vertrauenswuerdig")
                                   .arg(host)));
    EXPECT_TRUE(shown.contains(QStringLiteral("The certificate of the portal <span "
                                              "class=\"host\">%1</span> is not trusted")
                                   .arg(host)));
    // The refusal page has no link, so the user gets no way to go on to the page.
    EXPECT_FALSE(shown.contains("<a ")) << "a way to go on";
    // An empty log shows that not one request crossed the refused connection.
    EXPECT_EQ(ReadWholeFile(log), "") << "a request went through";
    EXPECT_TRUE(dialogs.seen.empty());
    EXPECT_TRUE(boxes.empty());
}

} // namespace

#include "browsing_test.moc"
