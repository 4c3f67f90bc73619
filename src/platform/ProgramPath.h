// Where the running program lives: its own file and folder.
#pragma once

#include <QString>

namespace platform {

// Full path of the running program's executable; empty when it cannot be read.
QString programFilePath();
// Folder of the running program's executable, ending in "/".
QString programFolder();

} // namespace platform
