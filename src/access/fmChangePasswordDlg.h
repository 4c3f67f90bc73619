// The change-password dialog: shows the user name, optionally asks for the old password, asks for
// the new one twice and has the server store it through the registered password checks.
#pragma once

#include <QString>

// Returns true exactly when the new password was stored. Raises "User 'NAME' does not exist."
// (before showing anything) when the user is unknown. AMessage, when not empty, is shown above
// the fields.
bool ShowChangePasswordDialog(const QString& AUserName, bool ARequireOldPassword, const QString& AMessage);
