// The server checks the change-password dialog relies on: the access data module answers them,
// and registers itself as the program's one implementation.
#pragma once

#include <QString>

class TPasswordChecks {
public:
    virtual ~TPasswordChecks() = default;

    // True when a user of that name exists.
    virtual bool CheckUserExists(const QString& sLoginName) = 0;
    // True when the password is the user's current password.
    virtual bool CheckUserPassWord(const QString& sLoginName, const QString& sPassWord) = 0;
    // True when the new password was accepted and stored; otherwise ErrorMessage holds the text
    // to show the user.
    virtual bool UpdateUserPassword(
        const QString& LoginName, const QString& NewPassword, QString& ErrorMessage)
        = 0;
};

// The implementation the change-password dialog asks; null until one is registered. The
// registrant clears it (SetPasswordChecks(nullptr)) before it goes away.
void SetPasswordChecks(TPasswordChecks* AChecks);
TPasswordChecks* PasswordChecks();
