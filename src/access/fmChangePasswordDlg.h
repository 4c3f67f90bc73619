// The change-password dialog: shows the user name, optionally asks for the old password, asks for
// the new one twice and has the server store it through the registered password checks.
#pragma once

#include "toolkit/utThemeSupport.h"

#include <QString>
#include <memory>

namespace Ui {
class TfrmChangePasswordDlg;
}

class TfrmChangePasswordDlg : public TVelThemeForm {
    Q_OBJECT
    Q_PROPERTY(QString UserName READ UserName WRITE SetUserName)
    Q_PROPERTY(bool RequireOldPassword READ RequireOldPassword WRITE SetRequireOldPassword)
    Q_PROPERTY(QString PasswordMessage READ PasswordMessage WRITE SetPasswordMessage)

public:
    explicit TfrmChangePasswordDlg(QObject* AOwner = nullptr);
    ~TfrmChangePasswordDlg() override;

    const QString& UserName() const { return FUserName; }
    // Raises "User 'NAME' does not exist." for an unknown user; keeps the name in upper case.
    void SetUserName(const QString& Value);
    bool RequireOldPassword() const { return FRequireOldPassword; }
    void SetRequireOldPassword(bool Value);
    const QString& PasswordMessage() const { return FPasswordMessage; }
    // An empty message hides the message row; the window shrinks with it.
    void SetPasswordMessage(const QString& Value);

private:
    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void FormKeyPress(QObject* Sender, QChar& Key);
    void btnOKClick(QObject* Sender);
    void ClearPasswordFields();
    void ClearNewPasswordFields();

    std::unique_ptr<Ui::TfrmChangePasswordDlg> ui;
    QString FUserName;
    bool FRequireOldPassword = true;
    QString FPasswordMessage;
};

// Returns true exactly when the new password was stored. Raises "User 'NAME' does not exist."
// (before showing anything) when the user is unknown. AMessage, when not empty, is shown above
// the fields.
bool ShowChangePasswordDialog(const QString& AUserName, bool ARequireOldPassword, const QString& AMessage);
