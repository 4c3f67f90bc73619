// The program's start: one copy per user session, the application object, the splash window
// while the access data module starts (step 5), then the menu window (step 8) and the message
// loop. The two creation steps are given by the program entry, so each subsystem plugs in there.
#pragma once

#include "toolkit/Application.h"

#include <exception>
#include <functional>

class StartupSequence {
public:
    using Step = std::function<void(toolkit::Application& application)>;
    using FailureReport = std::function<void(std::exception_ptr failure)>;

    // Step 5: creates the access data module through the application object.
    Step createDataModule;
    // Step 8: creates the menu window through the application object (its creation handler logs
    // the user in and asks the application to terminate when nobody does).
    Step createMainWindow;
    // Where a failure escaping the start goes: the crash reporter's standard notification.
    FailureReport reportFailure;
    // Where a failure escaping an event handler goes (the application object's hook).
    FailureReport reportUnhandled;

    // Steps 2 to 9 under one guard. True when the message loop ended normally; false when a
    // failure escaped (it has been reported and the splash window freed).
    bool run(toolkit::Application& application) const;
};

// The whole program: the single-instance guard, the display check, the Qt application, the crash
// reporter's hooks into the process and the sequence. Returns the process's exit status.
int runProgram(int argc, char** argv, const StartupSequence& sequence);
