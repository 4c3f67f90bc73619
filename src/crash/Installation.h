// Hooks the reporter into the process: std::terminate, fatal signals, the hang watchdog, and the
// reports that an earlier run could not deliver. One installation at a time, made on the
// user-interface thread after the application object and ended before it.
#pragma once

#include <memory>

namespace crash {

struct InstallSettings {
    bool terminateHandler = true;
    bool fatalSignals = true;
    // Watches the user-interface thread while the reporter's FreezeActivate option is set.
    bool freezeWatchdog = true;
    // Reports left by a fatal signal of an earlier run are shown and sent once the event loop runs.
    bool pendingReports = true;
};

class Installation {
public:
    explicit Installation(InstallSettings settings = {});
    ~Installation();
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    // Processes the reports that earlier runs left behind; normally done from the event loop.
    static void processPendingReports();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

} // namespace crash
