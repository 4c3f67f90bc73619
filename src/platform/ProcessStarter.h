// Starts a program without waiting for it; the seam that lets tests watch the shell start.
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

class ProcessStarter {
public:
    // Why a start failed, as the system said it.
    struct Failure {
        enum class Step { None, WorkingFolder, Program } step = Step::None;
        int error = 0; // errno
    };

    virtual ~ProcessStarter() = default;
    // Starts `program` (a full path) with `arguments` in `workingFolder` and returns at once;
    // step None when the program is running.
    virtual Failure start(const QString& program, const QStringList& arguments, const QString& workingFolder)
        = 0;
};

// A real start: the program runs in a session of its own, detached from this process (double
// fork), so it neither becomes our zombie nor ends with us. Exec failures come back through a
// close-on-exec pipe.
class DetachedProcessStarter : public ProcessStarter {
public:
    Failure start(
        const QString& program, const QStringList& arguments, const QString& workingFolder) override;
};

} // namespace platform
