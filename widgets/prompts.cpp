/*
 * Builds the modal dialogs that ask the user something: a yes/no question, a save-as file name,
 * and a user name with password. Each is a Qt dialog run with exec on the stack, with bilingual
 * labels and object names on the dialog, its buttons and its fields so tests can find them. A
 * cancelled dialog gives false or an empty name.
 */
#include "widgets/prompts.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/messages.h"

namespace corvana::ui {

bool Question(const std::string& text, QWidget* parent) {
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("QuestionBox"));
    box.setWindowTitle(QString::fromStdString(applicationTitle()));
    box.setIcon(QMessageBox::Question);
    box.setText(QString::fromStdString(text));
    QPushButton* yes = box.addButton(QStringLiteral("Ja / Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Nein / No"), QMessageBox::NoRole);
    yes->setObjectName(QStringLiteral("yes"));
    no->setObjectName(QStringLiteral("no"));
    // No is both default and escape button, so Enter, Esc or closing the box all count as no; only
    // a click on yes returns true.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

QString askSaveFileName(const QString& proposedPath, QWidget* parent) {
    QFileDialog dialog(parent, QStringLiteral("Speichern unter / Save as"));
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    // The desktop's own dialog would run outside our windows, where no test can reach it;
    // the question about an existing file is ours, bilingual.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QFileInfo proposed(proposedPath);
    // The proposed path is split so the dialog opens in its folder with its name filled in; a
    // relative path resolves against the current directory.
    dialog.setDirectory(proposed.absolutePath());
    dialog.selectFile(proposed.fileName());
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Speichern / Save"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Abbrechen / Cancel"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Dateiname / File name:"));
    // The empty QString stands for a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

bool askSignIn(const QString& text, QString& user, QString& password, QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("SignInDialog"));
    dialog.setWindowTitle(QStringLiteral("Anmeldung / Sign in"));
    // The label, fields and buttons are created with the dialog as parent or placed in its layout,
    // so they go with the stack dialog when this returns.
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(text, &dialog);
    label->setObjectName(QStringLiteral("text"));
    label->setWordWrap(true);
    // Plain text keeps the caller's text from being read as rich text markup.
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    auto* form = new QFormLayout();
    auto* userEdit = new QLineEdit(&dialog);
    userEdit->setObjectName(QStringLiteral("user"));
    auto* passwordEdit = new QLineEdit(&dialog);
    passwordEdit->setObjectName(QStringLiteral("password"));
    passwordEdit->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Benutzer / User:"), userEdit);
    form->addRow(QStringLiteral("Kennwort / Password:"), passwordEdit);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok =
        buttons->addButton(QStringLiteral("Anmelden / Sign in"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("signIn"));
    ok->setDefault(true);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Abbrechen / Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    // The roles are wired to accept and reject, so the sign-in button closes with Accepted and
    // cancel with Rejected.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The fields are read only after acceptance, so on cancel user and password keep what the
    // caller passed in.
    user = userEdit->text();
    password = passwordEdit->text();
    return true;
}

} // namespace corvana::ui
