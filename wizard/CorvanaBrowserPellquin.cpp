/*
 * Builds and drives the programming wizard's window: its pages, picture buttons, bilingual text
 * lines, progress bar, the hidden server-failure check and its timer, with every control event
 * routed through ui::guarded. Each show() from the program counts as a new showing: FormShow bumps
 * showing_, remembers the order address and resets pages, pictures and texts. The download arrow
 * opens a run log, fills the order from the portal address, logs it and starts the download, whose
 * programming run reports through RunView. The failure variant and restart swap the closing page's
 * buttons and captions. done() logs an unfinished order as abandoned, closes the log and sends the
 * portal back.
 */
#include "wizard/CorvanaBrowserPellquin.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMovie>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/sysio.h"
#include "util/hexconv.h"
#include "util/tempfileerrors.h"
#include "util/textpos.h"
#include "widgets/messages.h"
#include "widgets/picturefiles.h"
#include "widgets/pictures.h"
#include "wizard/logic/hexloader.h"
#include "wizard/logic/recorded.h"

using namespace corvana;
using namespace corvana::widgets;

namespace {

// Every text pair uses these two colours, the German line above the English one.
const QColor kGerman(0, 0, 128); // navy
const QColor kEnglish(0, 0, 0);

// Runs one of our handlers from a control's event: an uncaught error ends the handler and
// goes to the default error display.
template <typename F> auto handler(F f) {
    return [f] { ui::guarded(f); };
}
template <typename F> auto moveHandler(F f) {
    return [f](int X, int Y) { ui::guarded([&] { f(X, Y); }); };
}

// Coordinates are in w's parent, as x() and y() are, and both far edges count: for
// AdvPictureWeiter at 396,453 sized 57x54, X from 396 to 453 and Y from 453 to 507 are inside.
bool InsideInclusive(const QWidget* w, int X, int Y) {
    return X >= w->x() && X <= w->x() + w->width() && Y >= w->y() && Y <= w->y() + w->height();
}

} // namespace

TForm1::TForm1(PortalView& portal, QWidget* parent)
    : QDialog(parent), PictureFolder(widgets::PictureFolder()), portal_(portal) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Corvana Pellquin"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    resize(477, 599);
    move(336, 112);
    setSizeGripEnabled(false);

    // A zero-margin layout keeps the page control filling the dialog whatever its size.
    AdvPageControl1 = new TAdvPageControl(this);
    AdvPageControl1->setFont(QFont(QStringLiteral("Tahoma"), 8));
    auto* fill = new QVBoxLayout(this); // the page control fills the client area
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(AdvPageControl1);
    // Sheets are added in this order. AdvTabSheet1 only carries the two working buttons.
    auto sheet = [this](const char* name) {
        auto* s = new TAdvTabSheet(QString::fromLatin1(name));
        AdvPageControl1->AddSheet(s);
        return s;
    };
    AdvTabSheet1 = sheet("AdvTabSheet1");
    AdvTabSheet2 = sheet("AdvTabSheet2");
    AdvTabSheet3 = sheet("AdvTabSheet3");
    AdvTabSheet4 = sheet("AdvTabSheet4");
    AdvTabSheet6 = sheet("AdvTabSheet6");
    // The start page is made active before FormCreate hides the other tabs.
    AdvPageControl1->SetActivePage(AdvTabSheet2);

    // Each page picture is 450x450 at 3,3 and starts with a built-in image. LoadJpeg later
    // replaces Image2 and Image5 from PictureFolder, and the name given here or there is what
    // PictureName() returns.
    auto image = [](TAdvTabSheet* on, const QImage& builtIn) {
        auto* i = new TImage(on);
        i->setGeometry(3, 3, 450, 450);
        i->SetPicture(builtIn, "built-in");
        return i;
    };
    Image4 = image(AdvTabSheet2, pictures::StartPicture());
    Image2 = image(AdvTabSheet3, pictures::ConnectedPicture());
    Image3 = image(AdvTabSheet4, pictures::TransferPicture());
    Image5 = image(AdvTabSheet6, pictures::BatteryCoverPicture());

    auto button = [](TAdvTabSheet* on, const QImage& pic, int l, int t, int w, int h) {
        auto* b = new TAdvPicture(pic, on);
        b->setGeometry(l, t, w, h);
        return b;
    };
    const QImage right = pictures::ArrowRight();
    AdvPictureWeiter = button(AdvTabSheet2, right, 396, 453, 57, 54);
    AdvPictureDownload = button(AdvTabSheet3, right, 396, 454, 57, 57);
    AdvPictureFertig = button(AdvTabSheet4, right, 396, 454, 57, 57);
    // The left arrow (385,459 sized 57x57) and the cross (392,467 sized 50x46) overlap. Restart,
    // FormShow and EnterFailureVariant keep only one of them shown at a time.
    AdvPictureHilf = button(AdvTabSheet6, pictures::ArrowLeft(), 385, 459, 57, 57);
    AdvPicture2 = button(AdvTabSheet6, pictures::CloseCross(), 392, 467, 50, 46);
    AdvPicture2->raise(); // the cross lies on the left arrow's spot

    // Lines created without a caption are filled by SetStartTexts or FormShowNeu.
    auto text = [](TAdvTabSheet* on, int l, int t, const QColor& c, const char* caption = "") {
        auto* label = new TLabel(on, l, t, c);
        label->SetCaption(caption);
        return label;
    };
    Label4 = text(AdvTabSheet2, 396, 511, kGerman, "weiter");
    Label8 = text(AdvTabSheet2, 396, 530, kEnglish, "next");
    Label6 = text(AdvTabSheet3, 396, 511, kGerman, "weiter");
    Label10 = text(AdvTabSheet3, 396, 532, kEnglish, "next");
    Label7 = text(AdvTabSheet4, 396, 511, kGerman, "weiter");
    Label11 = text(AdvTabSheet4, 396, 530, kEnglish, "next");
    Label12 = text(AdvTabSheet6, 392, 519, kGerman, "Beenden");
    Label13 = text(AdvTabSheet6, 392, 535, kEnglish, "Close");

    LabelQYX1 = text(AdvTabSheet2, 3, 511, kGerman);
    LabelFB1 = text(AdvTabSheet2, 3, 530, kEnglish);
    LabelQYX8 = text(AdvTabSheet3, 3, 471, kGerman);
    LabelFB8 = text(AdvTabSheet3, 3, 490, kEnglish);
    LabelQYX3 = text(AdvTabSheet3, 3, 511, kGerman);
    LabelFB3 = text(AdvTabSheet3, 3, 530, kEnglish);
    LabelQYX4 = text(AdvTabSheet4, 3, 511, kGerman);
    LabelFB4 = text(AdvTabSheet4, 3, 530, kEnglish);
    LabelQYX5 = text(AdvTabSheet6, 3, 519, kGerman);
    LabelFB5 = text(AdvTabSheet6, 3, 535, kEnglish);

    // Shows the current block and the total, e.g. "12 / 40". It stays hidden until
    // RunView::TransferStarted sets its range. Mouse events over it stay with it instead of
    // reaching the download sheet's move handler.
    ProgressBlocks = new QProgressBar(AdvTabSheet3);
    ProgressBlocks->setGeometry(3, 456, 385, 13);
    ProgressBlocks->setTextVisible(true);
    ProgressBlocks->setFormat(QStringLiteral("%v / %m"));
    ProgressBlocks->setAlignment(Qt::AlignCenter);
    ProgressBlocks->setAttribute(Qt::WA_NoMousePropagation);
    ProgressBlocks->hide();

    // Without auto-default, Enter never clicks this hidden button.
    Button1 = new QPushButton(QStringLiteral("Button1"), AdvTabSheet2);
    Button1->setAutoDefault(false);
    Button1->setGeometry(200, 200, 75, 25);
    // Started only by Button1Click after the server-failure message; Timer1Timer closes the window
    // on the first tick, 100 ms later.
    Timer1 = new QTimer(this);
    Timer1->setInterval(100);

    // No geometry: these buttons sit on the hidden sheet, and AdvPictureDownloadClick calls their
    // click steps directly.
    ButtonURL = new QPushButton(QStringLiteral("ButtonURL"), AdvTabSheet1);
    ButtonURL->setAutoDefault(false);
    ButtonFTP = new QPushButton(QStringLiteral("ButtonFTP"), AdvTabSheet1);
    ButtonFTP->setAutoDefault(false);

    // Every step runs inside handler, so an error thrown by a step ends only that step.
    connect(Button1, &QPushButton::clicked, this, handler([this] { Button1Click(); }));
    connect(Timer1, &QTimer::timeout, this, handler([this] { Timer1Timer(); }));
    connect(ButtonURL, &QPushButton::clicked, this, handler([this] { ButtonURLClick(); }));
    connect(ButtonFTP, &QPushButton::clicked, this, handler([this] { ButtonFTPClick(); }));
    AdvPictureWeiter->OnClick = handler([this] { AdvPictureWeiterClick(); });
    AdvPictureDownload->OnClick = handler([this] { AdvPictureDownloadClick(); });
    AdvPictureFertig->OnClick = handler([this] { AdvPictureFertigClick(); });
    AdvPictureHilf->OnClick = handler([this] { AdvPictureHilfClick(); });
    AdvPicture2->OnClick = handler([this] { AdvPicture2Click(); });
    AdvPictureWeiter->OnMouseMove =
        moveHandler([this](int X, int Y) { AdvPictureWeiterMouseMove(X, Y); });
    AdvPictureDownload->OnMouseMove =
        moveHandler([this](int X, int Y) { AdvPictureDownloadMouseMove(X, Y); });
    AdvPictureFertig->OnMouseMove =
        moveHandler([this](int X, int Y) { AdvPictureFertigMouseMove(X, Y); });
    AdvPicture2->OnMouseMove = moveHandler([this](int X, int Y) { AdvPicture2MouseMove(X, Y); });
    AdvPictureHilf->OnMouseMove =
        moveHandler([this](int X, int Y) { AdvPictureHilfMouseMove(X, Y); });
    AdvTabSheet2->OnMouseMove = moveHandler([this](int X, int Y) { AdvTabSheet2MouseMove(X, Y); });
    AdvTabSheet3->OnMouseMove = moveHandler([this](int X, int Y) { AdvTabSheet3MouseMove(X, Y); });
    AdvTabSheet4->OnMouseMove = moveHandler([this](int X, int Y) { AdvTabSheet4MouseMove(X, Y); });
    AdvTabSheet6->OnMouseMove = moveHandler([this](int X, int Y) { AdvTabSheet6MouseMove(X, Y); });

    // Runs last, once every control exists; an error in it is shown rather than ending
    // construction.
    ui::guarded([this] { FormCreate(); });
}

TForm1::~TForm1() {
    // Runs before the members are destroyed, so the record stops watching Link and the client
    // drops its observer while both still exist.
    EndRecord();
}

// --- creation, showing, closing ---------------------------------------------------------

void TForm1::FormCreate() {
    // Qt draws every window through its backing store, double-buffered already.
    for (auto* s : {AdvTabSheet1, AdvTabSheet3, AdvTabSheet4, AdvTabSheet6})
        AdvPageControl1->SetTabVisible(s, false);
    AdvPageControl1->SetTabVisible(AdvTabSheet2, true);
    Button1->hide();
}

// Spontaneous show events come from the window system, e.g. on restoring a minimized window. Only
// a show() from the program starts a new showing.
void TForm1::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!e->spontaneous())
        ui::guarded([this] { FormShow(); });
}

// Each text cuts its piece from a fresh read of the portal address.
void TForm1::SetStartTexts() {
    LabelQYX1->SetCaption("Bitte keine Batterien einlegen!");
    LabelQYX8->SetCaption("Bitte Fernbedienung QYX PQ " + FBumwandeln() + " anschliessen.");
    LabelQYX4->SetCaption("Download QYX" + RemoteNumber(LocationURL()) + " erfolgreich beendet!");
    LabelQYX5->SetCaption("Bitte QYX" + RemoteNumber(LocationURL()) +
                          " auf Batteriedeckel und Verpackung notieren!");
    LabelFB1->SetCaption("Please don\u00B4t insert Batteries!");
    LabelFB8->SetCaption("Please connect Remote Control QYX PQ " + FBumwandeln() + ".");
    LabelFB4->SetCaption("Download QYX" + RemoteNumber(LocationURL()) + " successfully finished!");
    LabelFB5->SetCaption("Please note QYX" + RemoteNumber(LocationURL()) +
                         " on Battery Cover and Packaging!");
}

void TForm1::FormShow() {
    // A RunView made in an earlier showing now reports Abandoned.
    ++showing_;
    // Captured first, so the completion report names this address even after the browser moves on.
    openedFor_ = LocationURL();
    // Closes any run log a previous showing left open.
    EndRecord();
    AdvPageControl1->SetActivePage(AdvTabSheet2);
    Button1->hide();
    // If the address carries the failure flag, the message box comes up and the window closes 100
    // ms later.
    Button1Click();
    for (auto* s : {AdvTabSheet1, AdvTabSheet3, AdvTabSheet4, AdvTabSheet6})
        AdvPageControl1->SetTabVisible(s, false);
    AdvPageControl1->SetTabVisible(AdvTabSheet2, true);
    AdvPictureHilf->hide();
    // A showing that ended on the busy download page or on the failure variant would leave
    // this one without its download button or its closing button: bring them back.
    AdvPictureDownload->show();
    Label6->show();
    Label10->show();
    AdvPicture2->show();
    ProgressBlocks->hide();
    // Replaces the busy animation a previous download left on the download page.
    LoadJpeg(Image2, "pic2x.jpg");
    SetStartTexts();
    // The closing page of a new order starts from the success picture, not the last failure.
    if (Image5->PictureName() == "pic6x.jpg")
        LoadJpeg(Image5, "pic5x.jpg");
}

// Used by Restart. It rewrites the start texts except the connect lines, and puts the download
// page's status line back to its idle wording, which the download replaced with "please wait". It
// also repeats the server-failure check.
void TForm1::FormShowNeu() {
    Button1Click();
    for (auto* s : {AdvTabSheet1, AdvTabSheet3, AdvTabSheet4, AdvTabSheet6})
        AdvPageControl1->SetTabVisible(s, false);
    AdvPageControl1->SetTabVisible(AdvTabSheet2, true);
    LabelQYX1->SetCaption("Bitte keine Batterien einlegen!");
    LabelQYX4->SetCaption("Download QYX" + RemoteNumber(LocationURL()) + " erfolgreich beendet!");
    LabelQYX5->SetCaption("Bitte QYX" + RemoteNumber(LocationURL()) +
                          " auf Batteriedeckel und Verpackung notieren!");
    LabelFB1->SetCaption("Please don\u00B4t insert Batteries!");
    LabelFB4->SetCaption("Download QYX" + RemoteNumber(LocationURL()) + " successfully finished!");
    LabelFB5->SetCaption("Please note QYX" + RemoteNumber(LocationURL()) +
                         " on Battery Cover and Packaging!");
    LabelQYX3->SetCaption("QYX-PQ angeschlossen - Starte Download");
    LabelFB3->SetCaption("QYX-PQ connected - Start Download");
}

void TForm1::done(int r) {
    // Closing before any result (e.g. in the middle of an order) still leaves a result in the log.
    if (Record && !Record->HasResult())
        Record->Result("abandoned", "the wizard was closed");
    EndRecord();
    // FormClose runs only while the window is still up, so a second done() on a hidden dialog does
    // not send the portal back twice.
    if (isVisible())
        ui::guarded([this] { FormClose(); });
    // Stops a pending server-failure close from firing on the closed window.
    Timer1->stop();
    QDialog::done(r);
}

void TForm1::FormClose() {
    // The hand set over a button would otherwise stay on for the portal window.
    SetScreenCursor(Qt::ArrowCursor);
    portal_.GoBack();
}

void TForm1::keyPressEvent(QKeyEvent* e) {
    // The wizard has no cancel button: Escape does not close it behind the user's back.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

// The portal may flag a failed server in its address as "ABC_J_XYZ".
void TForm1::Button1Click() {
    const std::string A = LocationURL();
    // Pos and Copy count from 1, and 0 means not found, as the checks and the 4-character skip
    // show. For an address ending in "ABC_J_XYZ", T is "J_XYZ", q is 2, and the piece before
    // "_XYZ" is "J". "ABC_N_XYZ" does nothing, and only the first "ABC_" counts.
    const int p = Pos("ABC_", A);
    if (p == 0)
        return;
    const std::string T = Copy(A, p + 4, static_cast<long long>(A.size()));
    const int q = Pos("_XYZ", T);
    if (q == 0)
        return;
    if (Copy(T, 1, q - 1) == "J") {
        ui::MessageBox("Connection to Server failed!");
        Timer1->start();
    }
}

void TForm1::Timer1Timer() {
    // Stopped first, so the timer closes the window once only.
    Timer1->stop();
    close();
}

// --- pages and transitions --------------------------------------------------------------

void TForm1::ShowPage(TAdvTabSheet* sheet) {
    // All other tabs are hidden, then the page control selects the next page, which leaves this
    // sheet as the shown one.
    for (auto* s : {AdvTabSheet1, AdvTabSheet2, AdvTabSheet3, AdvTabSheet4, AdvTabSheet6})
        AdvPageControl1->SetTabVisible(s, s == sheet);
    AdvPageControl1->SelectNextPage(true);
}

void TForm1::AdvPictureWeiterClick() {
    ShowPage(AdvTabSheet3);
}

void TForm1::AdvPictureDownloadClick() {
    // The connect prompt is cleared. Restart does not refill it; only FormShow's SetStartTexts
    // does.
    LabelQYX8->SetCaption("");
    LabelFB8->SetCaption("");
    // Read once, so both status lines name the same number.
    const std::string nr = RemoteNumber(LocationURL());
    // The arrow and its captions go away so the page shows no way to start a second download while
    // this one runs.
    AdvPictureDownload->hide();
    Label6->hide();
    Label10->hide();
    ProgressBlocks->hide();
    Image2->SetMovie(LoadGifMovie(PictureFolder + "/Corvana.gif"), "Corvana.gif");
    LabelQYX3->SetCaption("Download QYX" + nr + " - Bitte warten!");
    LabelFB3->SetCaption("Download QYX" + nr + " - Please wait!");
    // Paints the hidden arrow, the new captions and the animation before the steps below hold the
    // thread.
    QCoreApplication::processEvents();
    // The download and the programming run hold this thread; their blocking waits keep the
    // busy picture moving, and do nothing else.
    const platform::WaitTick busy([this] { Image2->AdvanceAnimation(true); }, kAnimationTickMs);
    // Opened before the steps, so the portal and code-server dialogues of this order go into it.
    StartRecord();
    try {
        // The order matters. The file-name step writes FB and eArtNR, RecordOrder logs them, and
        // the download looks up the code file by eArtNR.
        ButtonURLClick();
        RecordOrder();
        ButtonFTPClick();
    } catch (const std::exception& e) {
        // The default error display shows it next.
        if (Record && !Record->HasResult())
            Record->Result("error", ui::errorDisplayText(e.what()));
        // Rethrown, so the guarded handler shows it.
        throw;
    }
}

// Puts the wizard back on the start page as a fresh showing would: log closed, download arrow and
// captions shown, success picture and cross restored.
void TForm1::Restart() {
    EndRecord();
    AdvPictureHilf->hide();
    LoadJpeg(Image2, "pic2x.jpg");
    FormShowNeu();
    AdvPictureDownload->show();
    Label6->show();
    Label10->show();
    ProgressBlocks->hide();
    ShowPage(AdvTabSheet2);
    LoadJpeg(Image5, "pic5x.jpg");
    AdvPicture2->show();
}

void TForm1::AdvPictureHilfClick() {
    Restart();
}

void TForm1::AdvPicture2Click() {
    Restart();
    // Restart has already ended the log, so done() records no "abandoned".
    close();
}

void TForm1::EnterClosingPageSuccess() {
    ShowPage(AdvTabSheet6);
    // These captions undo the "zurueck / back" that the failure variant sets.
    Label12->SetCaption("Beenden");
    Label13->SetCaption("Close");
}

// The closing page's text line gets the failure text, the failure picture and the back arrow in
// place of the cross. The download arrow is shown again, so after going back the user can retry.
void TForm1::EnterFailureVariant(const std::string& german, const std::string& english) {
    LabelQYX5->SetCaption(german);
    LabelFB5->SetCaption(english);
    LoadJpeg(Image5, "pic6x.jpg");
    AdvPictureDownload->show();
    Label6->show();
    Label10->show();
    ShowPage(AdvTabSheet6);
    AdvPictureHilf->show();
    AdvPicture2->hide();
    Label12->SetCaption("zurueck");
    Label13->SetCaption("back");
}

void TForm1::EnterFinishedPage() {
    ShowPage(AdvTabSheet4);
}

void TForm1::LoadJpeg(TImage* image, const char* file) {
    // The file name is stored as the picture's name, which FormShow compares against "pic6x.jpg".
    image->SetPicture(LoadJpegFile(PictureFolder + "/" + QString::fromLatin1(file)), file);
}

// --- pointer ----------------------------------------------------------------------------

void TForm1::AdvPictureWeiterMouseMove(int, int) {
    // SetScreenCursor sets one cursor for the whole screen. The sheet handlers below and FormClose
    // set it back.
    SetScreenCursor(Qt::PointingHandCursor);
}
void TForm1::AdvPictureDownloadMouseMove(int, int) {
    SetScreenCursor(Qt::PointingHandCursor);
}
void TForm1::AdvPictureFertigMouseMove(int, int) {
    SetScreenCursor(Qt::PointingHandCursor);
}
void TForm1::AdvPicture2MouseMove(int, int) {
    SetScreenCursor(Qt::PointingHandCursor);
}
void TForm1::AdvPictureHilfMouseMove(int, int) {
    SetScreenCursor(Qt::PointingHandCursor);
}

void TForm1::SetPointerOutside(const QWidget* button, int X, int Y) {
    // On the closing sheet only AdvPictureHilf is checked; the cross's rectangle (392..442,
    // 467..513) lies inside the arrow's (385..442, 459..516), so one check covers both.
    if (!InsideInclusive(button, X, Y))
        SetScreenCursor(Qt::ArrowCursor);
}

void TForm1::AdvTabSheet2MouseMove(int X, int Y) {
    SetPointerOutside(AdvPictureWeiter, X, Y);
}
void TForm1::AdvTabSheet3MouseMove(int X, int Y) {
    SetPointerOutside(AdvPictureDownload, X, Y);
}
void TForm1::AdvTabSheet4MouseMove(int X, int Y) {
    SetPointerOutside(AdvPictureFertig, X, Y);
}
void TForm1::AdvTabSheet6MouseMove(int X, int Y) {
    SetPointerOutside(AdvPictureHilf, X, Y);
}

// --- the order ---------------------------------------------------------------------------

std::string TForm1::LocationURL() const {
    // Not cached: every caller sees the portal's address at the moment of the call.
    return portal_.LocationURL();
}

std::string TForm1::FBumwandeln() const {
    return corvana::FBumwandeln([this] { return LocationURL(); });
}

void TForm1::ButtonURLClick() {
    // Fills Order, and with it the FB and eArtNR references.
    corvana::FillOrderFields([this] { return LocationURL(); }, Order);
}

// --- loader ------------------------------------------------------------------------------

bool TForm1::LadenHexFile() {
    // The loader fills result as it goes, so even a throw still logs what was loaded before the
    // error is rethrown.
    HexLoadResult result;
    bool ok = false;
    try {
        ok = corvana::LadenHexFile(
            Image, Memo1, LocalCodeFilePath(),
            [this](const std::string& text) {
                // Each loader message is logged before it is shown.
                RecordShown(text);
                ui::MessageBox(text);
            },
            &result);
    } catch (...) {
        if (Record)
            corvana::RecordLoaded(*Record, result, Image);
        throw;
    }
    if (Record)
        corvana::RecordLoaded(*Record, result, Image);
    // A load that returns false without throwing is logged as a bad code file.
    // DownloadView::Downloaded then skips the run.
    if (!ok)
        RecordResult("bad code file");
    return ok;
}

std::string TForm1::GetTempDirectory() const {
    return corvana::GetTempDirectory();
}

std::string TForm1::xIntToHex(int32_t value, int digits) const {
    return corvana::xIntToHex(value, digits);
}

// --- programming run ---------------------------------------------------------------------

bool TForm1::RunAbandoned(int showing) const {
    // Example: a run begun in showing 3 reports abandoned once the window is hidden, or after it
    // is shown again and showing_ is 4.
    return !isVisible() || showing != showing_;
}

void TForm1::HardwareFailure(bool wrongHardware) {
    const corvana::FailureTexts texts = corvana::HardwareFailureTexts(wrongHardware, FBumwandeln());
    // Logged before the failure page appears, in the same German / English form as the other shown
    // texts.
    RecordShown(texts.german + " / " + texts.english);
    EnterFailureVariant(texts.german, texts.english);
}

// What the run reports, as this window shows it. A run belongs to the showing it began in.
class TForm1::RunView : public corvana::RunDisplay {
public:
    // The showing number is fixed when the view is made, so it keeps naming the run's own showing.
    explicit RunView(TForm1& form) : form_(form), showing_(form.showing_) {}

    void HardwareFailure(bool wrongHardware) override { form_.HardwareFailure(wrongHardware); }
    void Message(corvana::Outcome message) override {
        const std::string text = corvana::MessageText(message);
        form_.RecordShown(text);
        ui::MessageBox(text);
    }
    bool Abandoned() override { return form_.RunAbandoned(showing_); }
    void TransferStarted(int total) override {
        // Example: total 40 shows "0 / 40", and BlockDone(12, …) moves it to "12 / 40".
        form_.ProgressBlocks->setRange(0, total);
        form_.ProgressBlocks->setValue(0);
        form_.ProgressBlocks->show();
    }
    void BlockDone(int done, int) override { form_.ProgressBlocks->setValue(done); }
    void Finished() override {
        form_.EnterFinishedPage();
        // Logs the finished page's success lines as what the user saw.
        form_.RecordShown(form_.LabelQYX4->Caption() + " / " + form_.LabelFB4->Caption());
    }

private:
    TForm1& form_;
    const int showing_;
};

int TForm1::OpenFernbedienung() {
    RunView view(*this);
    const corvana::Outcome outcome = Run.OpenFernbedienung(FB, view);
    // An error is recorded as it is shown, once the download has let go of the port.
    if (outcome != corvana::Outcome::Prepared && !corvana::IsError(outcome))
        RecordResult(corvana::OutcomeWord(outcome));
    // Only Prepared gives 1, and DownloadView::Downloaded programs the remote only then.
    return outcome == corvana::Outcome::Prepared ? 1 : 0;
}

void TForm1::SendenHEXFile() {
    RunView view(*this);
    const corvana::Outcome outcome = Run.SendenHEXFile(view);
    if (corvana::IsError(outcome))
        return; // recorded as it is shown, once the download has let go of the port
    std::string word = corvana::OutcomeWord(outcome);
    // Example: Programmed with three wrong answers is logged as the outcome word plus ", 3 blocks
    // answered wrongly".
    if (outcome == corvana::Outcome::Programmed && !Run.result().wrong.empty())
        word += ", " + std::to_string(Run.result().wrong.size()) + " blocks answered wrongly";
    RecordResult(word);
}

void TForm1::CloseConn() {
    Run.CloseConn();
}

// --- run log -----------------------------------------------------------------------------

void TForm1::StartRecord() {
    // Ends any previous log first, so no older record keeps watching Link.
    EndRecord();
    const std::string url = LocationURL();
    Record = std::make_unique<corvana::RunRecord>("programming run, wizard", RemoteNumber(url));
    Record->Secret(PortalSessionId(url));
    Record->WatchLink(Link);
    // Both recorders write into Record, so EndRecord resets them before it.
    FtpLines = std::make_unique<corvana::net::FtpRecorder>(*Record);
    HttpLines = std::make_unique<corvana::net::HttpRecorder>(*Record);
}

void TForm1::RecordOrder() {
    if (!Record)
        return;
    const std::string url = LocationURL();
    // Logs the fields the file-name step wrote, together with the number and designation read from
    // the address now.
    Record->Order({RemoteNumber(url), RemoteDesignation(url), FB, FBumwandeln(), eArtNR});
}

void TForm1::RecordShown(const std::string& text) {
    // Without a log this does nothing, so steps may call it outside a download.
    if (Record)
        Record->Shown(text);
}

void TForm1::RecordResult(const std::string& word) {
    if (Record)
        Record->Result(word);
}

void TForm1::ShowError(const std::string& text) {
    // Only the first result counts; a result recorded earlier in the run stays.
    if (Record && !Record->HasResult())
        Record->Result("error", ui::errorDisplayText(text));
    ui::showErrorText(text);
}

void TForm1::EndRecord() {
    if (!Record)
        return;
    // Taken apart in dependency order: the link and the HTTP client stop reporting, then the
    // recorders go, and then the record they write into.
    Record->UnwatchLink(Link);
    HttpClient1.SetObserver(nullptr);
    HttpLines.reset();
    FtpLines.reset();
    Record.reset();
}
