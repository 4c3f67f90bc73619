// Everything the reporter knows about one failure while it processes it; handlers read it and
// change its own copy of the options.
#pragma once

#include "crash/Options.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <exception>
#include <typeinfo>

namespace crash {

enum class FailureKind {
    Notified, // the program caught it and called the standard notification
    Unhandled, // it escaped an event handler
    Terminate, // std::terminate was called
    Signal, // a fatal signal
    Freeze, // the user-interface thread stopped answering
    PreviousRun, // a fatal signal of an earlier run whose report was not delivered then
};

struct Failure {
    FailureKind kind = FailureKind::Notified;
    std::exception_ptr exception; // empty for signals and hangs
    const std::type_info* exceptionType = nullptr;
    QString typeName; // readable class name or signal name
    QString message;
    QDateTime time;
    quintptr address = 0;
    QString moduleName;
    QStringList stackTrace; // readable lines, innermost first
    QString threadName;
    bool onUiThread = false;
    QString crashText; // what the signal handler wrote, for signals
    Options options;
};

QString kindText(FailureKind kind);

} // namespace crash
