#pragma once
// The questions a window asks the user beyond an OK box: yes or no, where to save a file, a
// sign-in. Each is a real dialog of ours, titled and worded like the message boxes (German
// first), with named controls, so a test drives it through its widgets:
//
//   QString path = ui::askSaveFileName(folder + "/price.zip"); // empty: cancelled
//   if (QFileInfo::exists(path) && !ui::Question("... ersetzen? / ... replace?")) ...

#include <QString>
#include <string>

class QWidget;

namespace corvana::ui {

// A box with "Ja / Yes" (objectName "yes") and "Nein / No" ("no", the default); true for yes.
bool Question(const std::string& text, QWidget* parent = nullptr);

// A save dialog ("SaveDialog", the toolkit's own, never the desktop's) opened on
// `proposedPath`'s folder with its name filled in. It does not ask about an existing file:
// the caller does, in its own words. Returns the chosen path, empty when cancelled.
QString askSaveFileName(const QString& proposedPath, QWidget* parent = nullptr);

// A sign-in dialog ("SignInDialog": `text`, "user", "password" masked, "signIn" and
// "cancel"). Returns false when cancelled; `user` and `password` hold the answer otherwise.
bool askSignIn(const QString& text, QString& user, QString& password, QWidget* parent = nullptr);

} // namespace corvana::ui
