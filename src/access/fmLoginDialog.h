// The login dialog: the user types a user name and a password and may ask to change the password
// right after logging in. It checks nothing itself; the login operation sends the entries on.
#pragma once

#include <QString>

// Shows the dialog modally with the caption "Velmark Login: " + ACaption. Returns true exactly
// when the user chose Login; the texts and the change request are copied out on every path, in
// upper case and otherwise as typed. The application's main window is disabled meanwhile.
bool ShowLoginDialog(
    const QString& ACaption, bool AAllowChange, QString& AUserName, QString& APassword, bool& ARequestChange);
