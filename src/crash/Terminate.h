// The program's own life as the reporter sees it: when it started, and ending or restarting it
// from the dialog's terminate button or after repeated failures.
#pragma once

#include "crash/Options.h"

#include <QDateTime>

namespace crash {

QDateTime applicationStartTime();

// tbTerminate ends the process at once; tbRestart starts the program anew once this process has
// ended (a second copy would otherwise find the first still running) and ends this one.
void endProgram(TerminateOperation operation);

} // namespace crash
