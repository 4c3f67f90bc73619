// The login dialog: the user types a user name and a password and may ask to change the password
// right after logging in. It checks nothing itself; the login operation sends the entries on.
#pragma once

#include "toolkit/utThemeSupport.h"

#include <QString>
#include <memory>

namespace Ui {
class TfrmLoginDialog;
}

class TfrmLoginDialog : public TVelStartupForm {
    Q_OBJECT
    Q_PROPERTY(bool AllowChangePassword READ AllowChangePassword WRITE SetAllowChangePassword)
    Q_PROPERTY(bool RequestChangePassword READ RequestChangePassword)

public:
    explicit TfrmLoginDialog(QObject* AOwner);
    ~TfrmLoginDialog() override;

    bool AllowChangePassword() const { return FAllowChangePassword; }
    // Shows or hides the change-password row; the window grows or shrinks with it.
    void SetAllowChangePassword(bool Value);
    bool RequestChangePassword() const;

protected:
    bool event(QEvent* AEvent) override;

private:
    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void FormActivate(QObject* Sender);
    void FormClose(QObject* Sender, toolkit::CloseAction& Action);
    void edtUserNameKeyPress(QObject* Sender, QChar& Key);
    void edtPasswordKeyPress(QObject* Sender, QChar& Key);
    void ckRequestChangePasswordKeyPress(QObject* Sender, QChar& Key);
    void btnLoginClick(QObject* Sender);
    void btnCancelClick(QObject* Sender);

    friend bool ShowLoginDialog(const QString&, bool, QString&, QString&, bool&);

    std::unique_ptr<Ui::TfrmLoginDialog> ui;
    // True once the user chose Login; this, not the modal result, is the dialog's answer.
    bool xbModalResult = false;
    bool FAllowChangePassword = false;
};

// Shows the dialog modally with the caption "Velmark Login: " + ACaption. Returns true exactly
// when the user chose Login; the texts and the change request are copied out on every path, in
// upper case and otherwise as typed. The application's main window is disabled meanwhile.
bool ShowLoginDialog(
    const QString& ACaption, bool AAllowChange, QString& AUserName, QString& APassword, bool& ARequestChange);
