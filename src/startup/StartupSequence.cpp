#include "startup/StartupSequence.h"

#include "crash/Installation.h"
#include "platform/NamedMutex.h"
#include "startup/fmSplash.h"
#include "toolkit/ProgressBar.h"

#include <QLabel>
#include <QtGlobal>
#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

void freeSplash()
{
    TfrmSplash* splash = frmSplash;
    frmSplash = nullptr;
    delete splash;
}

bool displayAvailable()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// While the Qt application is being made, the window system's complaints are held back and a
// fatal one ends the program with a single line instead of an abort and a core dump.
bool startingUp = false;
QtMessageHandler previousHandler = nullptr;

void startupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "wardline: cannot open a window: %s\n", qPrintable(message.split('\n').first()));
        std::fflush(stderr);
        ::_exit(1);
    }
    if (startingUp)
        return;
    previousHandler(type, context, message);
}

} // namespace

bool StartupSequence::run(toolkit::Application& application) const
{
    try {
        application.initialize();
        application.setMainFormOnTaskBar(false);
        application.setTitle(QStringLiteral("Wardline Suite"));

        frmSplash = new TfrmSplash(&application);
        frmSplash->afterConstruction();
        frmSplash->setCursor(Qt::WaitCursor);
        frmSplash->pbarPrimary->setVisible(true);
        frmSplash->lblPrimaryCaption->setVisible(true);
        frmSplash->show();

        frmSplash->PrimaryStepIt(2, QStringLiteral("Module"));
        if (createDataModule)
            createDataModule(application);
        frmSplash->PrimaryStepIt(2, QStringLiteral("Done"));

        frmSplash->setCursor(Qt::ArrowCursor);
        freeSplash();

        if (createMainWindow)
            createMainWindow(application);
        application.run();
        return true;
    } catch (...) {
        if (reportFailure)
            reportFailure(std::current_exception());
        freeSplash();
        return false;
    }
}

int runProgram(int argc, char** argv, const StartupSequence& sequence)
{
    // Another copy in this session (or no way to tell): end silently, touching nothing.
    std::optional<platform::NamedMutex> mutex;
    mutex.emplace(QStringLiteral("Wardline"));
    if (!mutex->created())
        return 0;
    if (!displayAvailable()) {
        std::fprintf(stderr,
            "wardline: no display to show the launcher on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
        return 1;
    }

    previousHandler = qInstallMessageHandler(startupMessageHandler);
    startingUp = true;
    toolkit::GuardedApplication qt(argc, argv);
    startingUp = false;

    int status = 1;
    {
        toolkit::Application application;
        application.setOnException(sequence.reportUnhandled);
        const crash::Installation crashReporter;
        if (sequence.run(application)) {
            status = 0;
            // The name is given back before the application's components are freed.
            mutex.reset();
        }
    }
    return status;
}
