/*
 * Writes a text snapshot of the tool's windows for an outside driver, when an environment variable
 * names the dump target. InstallUiDump installs a trigger that calls writeDump and writes a first
 * snapshot at once. Each snapshot starts with a rising sequence number, then one W line per listed
 * control of each form that exists, the browser's address with its passcode value removed, the
 * name of Form1's active page and every visible message box; writeDumpFile receives the whole
 * text.
 */
#include "shell/uidump.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTextStream>
#include <QToolButton>
#include <initializer_list>

#include "info/CorvanaBrowserPellquinInfo.h"
#include "shell/CorvanaBrowserLogin.h"
#include "shell/appstate.h"
#include "shell/browser.h"
#include "shell/corvanabrowser.h"
#include "shell/uidump_os.h"
#include "wizard/CorvanaBrowserPellquin.h"

namespace corvana::ui {

namespace {

// Increases with each snapshot written, starting at 0 for the first.
int sequence = 0;

// Backslashes are escaped first, so a real backslash followed by n becomes \\n and cannot be read
// as an escaped newline; tabs and newlines inside a text no longer split the tab-separated line.
QString oneLine(QString text) {
    return text.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"))
        .replace(QLatin1Char('\t'), QLatin1String("\\t"));
}

// Widgets of other kinds give an empty text field.
QString textOf(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->displayText(); // a masked field as masked as on the screen
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->currentText();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    // A progress bar gives its value as a number, so 40 percent appears as 40.
    if (auto* p = qobject_cast<const QProgressBar*>(w))
        return QString::number(p->value());
    return {};
}

// The browser's address without the value of its passcode parameter: the login address holds
// the passcode in clear, and nobody sees the address on the screen.
QString withoutPasscode(QString url) {
    // The search ignores case, so Passcode= is found too; each value up to the next & or # or the
    // end is removed, keeping the key: ?passcode=1234&x=1 becomes ?passcode=&x=1.
    static const QLatin1String key("passcode=");
    for (qsizetype at = url.indexOf(key, 0, Qt::CaseInsensitive); at >= 0;
         at = url.indexOf(key, at, Qt::CaseInsensitive)) {
        at += key.size();
        qsizetype end = at;
        while (end < url.size() && url[end] != QLatin1Char('&') && url[end] != QLatin1Char('#'))
            ++end;
        url.remove(at, end - at);
    }
    return url;
}

// W <name> <visible> <left> <top> <width> <height> <text>, the rectangle in screen pixels.
void control(QTextStream& out, const QString& name, const QWidget* w) {
    // A missing control, such as a browser with no widget yet, writes no line.
    if (!w)
        return;
    // The top-left corner mapped to screen coordinates; width and height are the widget's own
    // size.
    const QPoint at = w->mapToGlobal(QPoint(0, 0));
    out << "W\t" << name << '\t' << (w->isVisible() ? 1 : 0) << '\t' << at.x() << '\t' << at.y()
        << '\t' << w->width() << '\t' << w->height() << '\t' << oneLine(textOf(w)) << '\n';
}

// Pairs a control's dump name with its widget; the widget may be null and is then skipped by
// control().
struct Named {
    const char* name;
    const QWidget* widget;
};
using Controls = std::initializer_list<Named>;

void controls(QTextStream& out, const char* form, Controls list) {
    // Each name becomes form.name; the form itself is listed with an empty name, giving a trailing
    // dot such as Form4.
    for (const auto& [name, w] : list)
        control(out, QLatin1String(form) + QLatin1Char('.') + QLatin1String(name), w);
}

void writeDump() {
    QByteArray text;
    QTextStream out(&text);
    out << "seq\t" << sequence++ << '\n';
    // Each form is written only while its pointer is set, so a form not created yet leaves no
    // lines.
    if (Form4) {
        controls(out, "Form4",
                 {{"", Form4},
                  {"WebBrowser1", Form4->WebBrowser1 ? Form4->WebBrowser1->widget() : nullptr},
                  {"AdvToolBarButton5", Form4->AdvToolBarButton5},
                  {"AdvToolBarButton7", Form4->AdvToolBarButton7},
                  {"AdvToolBarButton8", Form4->AdvToolBarButton8},
                  {"AdvToolBarButton1", Form4->AdvToolBarButton1}});
        if (Form4->WebBrowser1)
            out << "LocationURL\t" << oneLine(withoutPasscode(Form4->WebBrowser1->LocationURL()))
                << '\n';
    }
    if (Form3)
        controls(out, "Form3",
                 {{"", Form3},
                  {"Edit1", Form3->Edit1},
                  {"Edit2", Form3->Edit2},
                  {"ComboBox1", Form3->ComboBox1},
                  {"ComboBox1.list", Form3->ComboBox1->view()},
                  {"Button1", Form3->Button1}});
    if (Form1) {
        controls(out, "Form1",
                 {{"", Form1},
                  {"AdvPictureWeiter", Form1->AdvPictureWeiter},
                  {"AdvPictureDownload", Form1->AdvPictureDownload},
                  {"AdvPictureFertig", Form1->AdvPictureFertig},
                  {"AdvPicture2", Form1->AdvPicture2},
                  {"AdvPictureHilf", Form1->AdvPictureHilf},
                  {"LabelQYX8", Form1->LabelQYX8},
                  {"LabelFB8", Form1->LabelFB8},
                  {"LabelQYX3", Form1->LabelQYX3},
                  {"LabelFB3", Form1->LabelFB3},
                  {"LabelQYX4", Form1->LabelQYX4},
                  {"LabelFB4", Form1->LabelFB4},
                  {"LabelQYX5", Form1->LabelQYX5},
                  {"LabelFB5", Form1->LabelFB5},
                  {"Label12", Form1->Label12},
                  {"Label13", Form1->Label13},
                  {"ProgressBlocks", Form1->ProgressBlocks}});
        // Only the active page's object name is written, and nothing when no page is active.
        if (const QWidget* page = Form1->AdvPageControl1->ActivePage())
            out << "Form1.ActivePage\t" << page->objectName() << '\n';
    }
    if (Form2)
        controls(out, "Form2",
                 {{"", Form2},
                  {"AdvPictureAuslesen", Form2->AdvPictureAuslesen},
                  {"EditQYX", Form2->EditQYX},
                  {"EditVersion", Form2->EditVersion},
                  {"Label1", Form2->Label1},
                  {"Label2", Form2->Label2}});
    // Message boxes, so the driver can tell an error shown from a step that is still running.
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<const QMessageBox*>(w); box && box->isVisible())
            out << "Box\t" << oneLine(box->windowTitle()) << '\t' << oneLine(box->text()) << '\n';
    // Flushed so text holds everything written before it is handed on.
    out.flush();
    // The variable's value is passed as the target together with the whole snapshot.
    writeDumpFile(qEnvironmentVariable("CORVANA_UI_DUMP"), text);
}

} // namespace

void InstallUiDump() {
    // A second call, or a run without the variable set, does nothing.
    static bool installed = false;
    if (qEnvironmentVariableIsEmpty("CORVANA_UI_DUMP") || installed)
        return;
    // installed records whether the trigger could be installed; when it could not, a later call
    // tries again, and the first snapshot is written either way.
    installed = installDumpTrigger(writeDump);
    writeDump();
}

} // namespace corvana::ui
