// A small program that fails in the way its first argument names, with the crash reporter
// installed as the launcher installs it. The receiver comes from CRASH_CHILD_HTTP_PORT.
#include "crash/CrashReporter.h"
#include "crash/Installation.h"
#include "platform/Exception.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace {

// Stands in for the toolkit's application object: exceptions from event handlers go to the reporter.
class Application : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            crash::notifyUnhandled(std::current_exception());
            return false;
        }
    }
};

[[gnu::noinline]] void thrower()
{
    throw Exception(QStringLiteral("Thrown through a noexcept function"));
}

void failInsideNoexcept() noexcept
{
    thrower();
}

int divideByZero()
{
    volatile int numerator = 7;
    volatile int zero = 0;
    return numerator / zero;
}

} // namespace

int main(int argc, char** argv)
{
    Application app(argc, argv);
    app.setApplicationName(QStringLiteral("Crash Child"));
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();

    crash::Options options;
    options.WebSendMode = crash::senders::http;
    options.SendHTTPURL = QStringLiteral("http://127.0.0.1/reports");
    options.SendHTTPPort = qEnvironmentVariableIntValue("CRASH_CHILD_HTTP_PORT");
    options.ZipPassword = QStringLiteral("child-password");
    // Only the hang is to be watched: elsewhere a slow report must not count as a second failure.
    options.FreezeActivate = mode == QLatin1String("hang");
    options.FreezeTimeout = 1;
    crash::reporter().setOptions(options);
    crash::reporter().addWebFieldsHandler(
        [](QStringList& fields, bool&) { fields << QStringLiteral("Child=yes"); });

    crash::Installation installation;
    QLabel window(QStringLiteral("Crash child"));
    window.setWindowTitle(QStringLiteral("Crash child window"));
    window.show();
    QApplication::setActiveWindow(&window);

    QTimer::singleShot(0, &app, [&] {
        if (mode == QLatin1String("segv")) {
            volatile int* nowhere = nullptr;
            *nowhere = 1;
        } else if (mode == QLatin1String("abort")) {
            std::abort();
        } else if (mode == QLatin1String("fpe")) {
            std::printf("%d\n", divideByZero());
        } else if (mode == QLatin1String("thread-segv")) {
            std::thread([] { std::raise(SIGSEGV); }).join();
        } else if (mode == QLatin1String("terminate")) {
            failInsideNoexcept();
        } else if (mode == QLatin1String("event-handler")) {
            QTimer::singleShot(0, &app, &QApplication::quit);
            throw Exception(QStringLiteral("Escaped from an event handler"));
        } else if (mode == QLatin1String("hang")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        }
        app.quit();
    });
    return app.exec();
}
