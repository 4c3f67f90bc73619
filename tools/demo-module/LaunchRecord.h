// What the demo module knows about its own start: which module it stands for and the line it
// adds to the launch log of its working folder.
#pragma once

#include <QString>
#include <QStringList>

namespace demo {

// The module's name from its file name: "WardIntake.exe" gives "Ward Intake" (the extension and
// surrounding blanks dropped, words split where a capital follows a small letter).
QString moduleTitle(const QString& fileName);

// Appends one line to launches.log in `folder`: the file name and each argument, separated by
// tabs. The line is written with one call, so modules started together never mix their lines.
// False when the log cannot be written.
bool appendLaunch(const QString& folder, const QString& fileName, const QStringList& arguments);

} // namespace demo
