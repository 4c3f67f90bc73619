// The launcher's program entry.
#include "crash/CrashReporter.h"
#include "startup/StartupSequence.h"

int main(int argc, char** argv)
{
    StartupSequence sequence;
    sequence.reportFailure = crash::standardNotify;
    sequence.reportUnhandled = crash::notifyUnhandled;
    return runProgram(argc, argv, sequence);
}
