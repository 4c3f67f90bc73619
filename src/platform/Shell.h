// Starting a program "through the shell": the file is looked up as the suite's original file
// system did, the parameter string is split by that platform's rules, and the answer is that
// platform's: a value above 32 when the program started, else a small error code.
#pragma once

#include "platform/FileSystem.h"
#include "platform/ProcessStarter.h"

namespace platform {

class Shell {
public:
    enum Result {
        OutOfResources = 0,
        FileNotFound = 2,
        PathNotFound = 3,
        AccessDenied = 5,
        BadFormat = 11,
        Started = 42,
    };

    Shell(const FileSystem& files, ProcessStarter& starter);

    // Starts `file` with `parameters` in `folder` (the current folder when empty) and does not wait.
    int open(const QString& file, const QString& parameters, const QString& folder) const;

private:
    QString findProgram(const QString& file) const;

    const FileSystem& files_;
    ProcessStarter& starter_;
};

// The shell over the real file system and real processes.
int shellOpen(const QString& file, const QString& parameters, const QString& folder);

} // namespace platform
