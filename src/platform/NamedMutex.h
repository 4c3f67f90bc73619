// The named single-instance lock of one user session, the stand-in for a named mutex: a lock file
// in the user's runtime folder held with flock, so the system frees it when the holder dies.
#pragma once

#include <QString>

namespace platform {

class NamedMutex {
public:
    enum class Outcome {
        Created, // this process now holds the name
        AlreadyExists, // another process of this session holds it
        Failed, // the lock file could not be opened or locked
    };

    // Tries to take the name at once; never waits for the holder.
    explicit NamedMutex(const QString& name);
    // Closing the handle gives the name back (the lock ends with the file descriptor).
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    Outcome outcome() const { return outcome_; }
    bool created() const { return outcome_ == Outcome::Created; }
    // The lock file that stands for `name` in this user's session.
    static QString lockFilePath(const QString& name);

private:
    int fd_ = -1;
    Outcome outcome_ = Outcome::Failed;
};

} // namespace platform
