// The commands of wardline-admin and the dispatch from a command line to one of them.
#pragma once

#include <QStringList>

namespace admin {

// Runs the command the arguments name (without the program name) and returns the exit status:
// 0 done, 1 failed, 2 the command line does not fit.
int runCommand(const QStringList& arguments);

} // namespace admin
