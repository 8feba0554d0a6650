/*
 * Sends every message box either to a process-wide hook or to a modal Qt box titled from the
 * executable's name. hook() keeps the hook in a function-local static that setMessageHook
 * replaces, and an empty hook means boxes are shown.
 */
#include "widgets/messages.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <stdexcept>

namespace corvana::ui {
namespace {

MessageHook& hook() {
    static MessageHook h;
    return h;
}

} // namespace

void setMessageHook(MessageHook h) {
    hook() = std::move(h);
}

std::string applicationTitle() {
    QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (name.isEmpty() && !QCoreApplication::arguments().isEmpty())
        name = QFileInfo(QCoreApplication::arguments().first()).fileName();
    const auto dot = name.indexOf('.');
    // Cut at the first dot: "pellquin.exe" gives "pellquin", and "a.b.exe" gives "a".
    return (dot >= 0 ? name.left(dot) : name).toStdString();
}

std::string errorDisplayText(const std::string& text) {
    // The unsigned cast makes a UTF-8 last byte count as above '.': "Fehler" becomes "Fehler.",
    // while "Fehler." or "(x)" stay unchanged.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        return text + ".";
    return text;
}

void MessageBox(const std::string& text, MsgIcon icon) {
    const MessageRecord rec{applicationTitle(), text, icon};
    // The record is built first, so a hook sees the same title and text a shown box would.
    if (hook()) {
        hook()(rec);
        return;
    }
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(rec.title));
    box.setText(QString::fromStdString(rec.text));
    switch (icon) {
    case MsgIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case MsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgIcon::Stop:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void showDefaultError(const std::exception& e) {
    showErrorText(e.what());
}

void showErrorText(const std::string& text) {
    MessageBox(errorDisplayText(text), MsgIcon::Stop);
}

} // namespace corvana::ui
