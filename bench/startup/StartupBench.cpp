// The launcher's start, measured beside a bare Qt Widgets program that shows one dialog, both
// started the same way (exec from the same folder) on the same display, round after round:
//   - exec to the first window that asks the user something mapped: the login dialog / the
//     bare program's dialog;
//   - Enter in the login dialog's password field to the menu window mapped, beside one
//     password-hash verification of the embedded engine;
//   - each of these also as the CPU time the process spent (all its threads), which a busy
//     machine disturbs far less than the wall time;
//   - the process's peak memory (VmHWM) and resident memory (VmRSS) once that window is mapped;
//   - the statements the launcher's connections start from exec to the menu mapped, in one more
//     round that is not measured (a small library loaded into it reports them; the program is
//     not changed, and the measured rounds run without it).
// Run under a display without a window manager, for example:
//   xvfb-run -a build/bin/wardline_startup_bench [ROUNDS]
#include "embedded/PasswordHash.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <stdexcept>
#include <xcb/xcb.h>

namespace {

const QString LoginTitle = QStringLiteral("Velmark Login: Wardline Suite Menu");
const QString MenuTitle = QStringLiteral("Wardline System Menu");
const QString BareTitle = QStringLiteral("Bare Dialog");
const QString DemoUser = QStringLiteral("CLERK");
const QString DemoPassword = QStringLiteral("CLERK123");

qint64 monotonicNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<qint64>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

double milliseconds(qint64 nanoseconds)
{
    return static_cast<double>(nanoseconds) / 1e6;
}

// Top-level windows as the display maps them (there is no window manager to reparent them).
class MapWatcher {
public:
    MapWatcher()
    {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_))
            throw std::runtime_error("no display: run the benchmark under xvfb-run -a");
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        netWmName_ = atom("_NET_WM_NAME");
        utf8String_ = atom("UTF8_STRING");
        xcb_flush(connection_);
    }
    ~MapWatcher() { xcb_disconnect(connection_); }
    MapWatcher(const MapWatcher&) = delete;
    MapWatcher& operator=(const MapWatcher&) = delete;

    // Forgets the windows mapped so far.
    void drain()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_))
            free(event);
    }

    // The monotonic time at which a window titled `title` was mapped.
    qint64 waitForMap(const QString& title, int timeoutMilliseconds)
    {
        const qint64 deadline = monotonicNanoseconds() + qint64(timeoutMilliseconds) * 1000000;
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const qint64 seen = monotonicNanoseconds();
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
                const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
                free(event);
                if (mapped && titleOf(window) == title)
                    return seen;
            }
            const qint64 left = deadline - monotonicNanoseconds();
            if (left <= 0)
                throw std::runtime_error(
                    qPrintable(QStringLiteral("'%1' was not mapped in time").arg(title)));
            pollfd descriptor { xcb_get_file_descriptor(connection_), POLLIN, 0 };
            ::poll(&descriptor, 1, static_cast<int>(std::min<qint64>(left / 1000000 + 1, 100)));
        }
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_,
            xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    }

    QString titleOf(xcb_window_t window)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, netWmName_, utf8String_, 0, 256), nullptr);
        QString title;
        if (reply) {
            title = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)),
                xcb_get_property_value_length(reply));
            free(reply);
        }
        return title;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t netWmName_ = XCB_ATOM_NONE;
    xcb_atom_t utf8String_ = XCB_ATOM_NONE;
};

// The CPU time all threads of a process have spent so far, in nanoseconds (the scheduler's own
// count, finer than the clock ticks of /proc/PID/stat).
qint64 cpuOf(qint64 pid)
{
    qint64 total = 0;
    QDirIterator tasks(QStringLiteral("/proc/%1/task").arg(pid), QDir::Dirs | QDir::NoDotAndDotDot);
    while (tasks.hasNext()) {
        QFile schedstat(tasks.next() + QStringLiteral("/schedstat"));
        if (schedstat.open(QIODevice::ReadOnly))
            total += schedstat.readAll().split(' ').value(0).toLongLong();
    }
    return total;
}

qint64 threadCpuNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<qint64>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct Memory {
    qint64 peakKiB = 0;
    qint64 residentKiB = 0;
};

Memory memoryOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    Memory memory;
    if (!status.open(QIODevice::ReadOnly))
        return memory;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 2 && words[0] == "VmHWM:")
            memory.peakKiB = words[1].toLongLong();
        if (words.size() >= 2 && words[0] == "VmRSS:")
            memory.residentKiB = words[1].toLongLong();
    }
    return memory;
}

void xdotool(const QStringList& arguments)
{
    if (QProcess::execute(QStringLiteral("xdotool"), arguments) != 0)
        throw std::runtime_error(qPrintable(QStringLiteral("xdotool %1 failed").arg(arguments.join(' '))));
}

void stop(QProcess& process)
{
    process.kill();
    process.waitForFinished(10000);
}

struct Round {
    qint64 bareToDialog = 0;
    qint64 launcherToLogin = 0;
    qint64 enterToMenu = 0;
    qint64 bareCpu = 0;
    qint64 launcherCpuToLogin = 0;
    qint64 launcherCpuEnterToMenu = 0;
    Memory bare;
    Memory launcher;
    QStringList statements;
};

class Bench {
public:
    explicit Bench(const QString& binFolder)
        : bin_(binFolder)
    {
        if (!folder_.isValid())
            throw std::runtime_error("no temporary folder");
        QDir(folder_.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(folder_.filePath(QStringLiteral("runtime")),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess admin;
        admin.setStandardOutputFile(QProcess::nullDevice());
        admin.start(bin_ + QStringLiteral("/wardline-admin"),
            { QStringLiteral("demo"), folder_.filePath(QStringLiteral("demo")) });
        if (!admin.waitForFinished(120000) || admin.exitStatus() != QProcess::NormalExit
            || admin.exitCode() != 0)
            throw std::runtime_error("wardline-admin demo failed");
        programFolder_ = folder_.filePath(QStringLiteral("demo/Orvane.App/Suite"));
    }

    // A traced round also records the statements, at the cost of a library loaded into the
    // launcher and a file written for each statement.
    Round round(bool traced)
    {
        Round result;
        {
            QProcess bare;
            prepare(bare, false);
            watcher_.drain();
            const qint64 started = monotonicNanoseconds();
            bare.start(bin_ + QStringLiteral("/wardline-bench-bare-dialog"), {});
            result.bareToDialog = watcher_.waitForMap(BareTitle, 30000) - started;
            result.bareCpu = cpuOf(bare.processId());
            result.bare = memoryOf(bare.processId());
            stop(bare);
        }
        QProcess launcher;
        prepare(launcher, traced);
        QFile::remove(tracePath());
        watcher_.drain();
        const qint64 started = monotonicNanoseconds();
        launcher.start(programFolder_ + QStringLiteral("/wardline"), {});
        result.launcherToLogin = watcher_.waitForMap(LoginTitle, 60000) - started;
        result.launcherCpuToLogin = cpuOf(launcher.processId());
        xdotool({ QStringLiteral("search"), QStringLiteral("--name"),
            QLatin1Char('^') + LoginTitle + QLatin1Char('$'), QStringLiteral("windowfocus"),
            QStringLiteral("--sync") });
        xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), DemoUser });
        xdotool({ QStringLiteral("key"), QStringLiteral("Return") });
        xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), DemoPassword });
        // The Enter key's time includes starting xdotool: the figure errs against the launcher.
        const qint64 enter = monotonicNanoseconds();
        const qint64 cpuAtEnter = cpuOf(launcher.processId());
        xdotool({ QStringLiteral("key"), QStringLiteral("Return") });
        const qint64 menu = watcher_.waitForMap(MenuTitle, 60000);
        result.enterToMenu = menu - enter;
        result.launcherCpuEnterToMenu = cpuOf(launcher.processId()) - cpuAtEnter;
        result.launcher = memoryOf(launcher.processId());
        stop(launcher);
        result.statements = statementsBetween(started, menu);
        return result;
    }

private:
    QString tracePath() const { return folder_.filePath(QStringLiteral("statements.trace")); }

    void prepare(QProcess& process, bool traced) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder_.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        if (traced) {
            environment.insert(
                QStringLiteral("LD_PRELOAD"), bin_ + QStringLiteral("/libwardline_statement_trace.so"));
            environment.insert(QStringLiteral("WARDLINE_STATEMENT_TRACE"), tracePath());
        }
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(programFolder_);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }

    QStringList statementsBetween(qint64 from, qint64 to) const
    {
        QFile trace(tracePath());
        QStringList statements;
        if (!trace.open(QIODevice::ReadOnly))
            return statements;
        for (const QByteArray& line : trace.readAll().split('\n')) {
            const qsizetype tab = line.indexOf('\t');
            if (tab < 0)
                continue;
            const qint64 at = line.left(tab).toLongLong();
            if (at >= from && at <= to)
                statements << QString::fromUtf8(line.mid(tab + 1)).simplified();
        }
        return statements;
    }

    QString bin_;
    QTemporaryDir folder_;
    QString programFolder_;
    MapWatcher watcher_;
};

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

struct Verification {
    qint64 wall = 0;
    qint64 cpu = 0;
};

Verification hashVerification(int rounds)
{
    const QString stored = server::hashPassword(DemoPassword);
    QList<qint64> walls;
    QList<qint64> cpus;
    for (int i = 0; i < rounds; ++i) {
        const qint64 started = monotonicNanoseconds();
        const qint64 cpuStarted = threadCpuNanoseconds();
        if (!server::verifyPassword(stored, DemoPassword))
            throw std::runtime_error("the password did not verify");
        cpus << threadCpuNanoseconds() - cpuStarted;
        walls << monotonicNanoseconds() - started;
    }
    return { median(walls), median(cpus) };
}

void verdict(const char* what, double measured, double limit, const char* unit)
{
    std::printf("  %-46s %9.1f %s  limit %9.1f %s  %s\n", what, measured, unit, limit, unit,
        measured <= limit ? "met" : "NOT MET");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    try {
        Bench bench(QCoreApplication::applicationDirPath());
        QList<Round> results;
        std::printf("round  bare->dialog  launcher->login  Enter->menu  (CPU: bare  launcher->login  "
                    "Enter->menu)  bare peak/RSS KiB  launcher peak/RSS KiB\n");
        for (int i = 0; i < rounds; ++i) {
            const Round r = bench.round(false);
            results << r;
            std::printf("%5d  %9.1f ms  %12.1f ms  %8.1f ms  (%7.1f ms  %12.1f ms  %8.1f ms)  %8lld/%-8lld  "
                        "%10lld/%-10lld\n",
                i + 1, milliseconds(r.bareToDialog), milliseconds(r.launcherToLogin), milliseconds(r.enterToMenu),
                milliseconds(r.bareCpu), milliseconds(r.launcherCpuToLogin), milliseconds(r.launcherCpuEnterToMenu),
                r.bare.peakKiB, r.bare.residentKiB, r.launcher.peakKiB, r.launcher.residentKiB);
        }
        const auto medianOf = [&results](auto field) {
            QList<qint64> values;
            for (const Round& r : results)
                values << field(r);
            return median(values);
        };
        const qint64 bare = medianOf([](const Round& r) { return r.bareToDialog; });
        const qint64 login = medianOf([](const Round& r) { return r.launcherToLogin; });
        const qint64 menu = medianOf([](const Round& r) { return r.enterToMenu; });
        const qint64 bareCpu = medianOf([](const Round& r) { return r.bareCpu; });
        const qint64 loginCpu = medianOf([](const Round& r) { return r.launcherCpuToLogin; });
        const qint64 menuCpu = medianOf([](const Round& r) { return r.launcherCpuEnterToMenu; });
        const qint64 barePeak = medianOf([](const Round& r) { return r.bare.peakKiB; });
        const qint64 launcherPeak = medianOf([](const Round& r) { return r.launcher.peakKiB; });
        const qint64 launcherResident = medianOf([](const Round& r) { return r.launcher.residentKiB; });
        const Verification verification = hashVerification(5);

        std::printf("\nmedians of %d rounds; one password-hash verification of the embedded engine: %.1f ms "
                    "(CPU %.1f ms)\n",
            rounds, milliseconds(verification.wall), milliseconds(verification.cpu));
        verdict("exec -> login window mapped (1.5 x bare)", milliseconds(login), 1.5 * milliseconds(bare), "ms");
        verdict("  CPU time (1.5 x bare's)", milliseconds(loginCpu), 1.5 * milliseconds(bareCpu), "ms");
        verdict("Enter -> menu shown (1.25 x one verification)", milliseconds(menu),
            1.25 * milliseconds(verification.wall), "ms");
        verdict("  CPU time (1.25 x one verification's)", milliseconds(menuCpu),
            1.25 * milliseconds(verification.cpu), "ms");
        verdict("peak memory at the menu (1.5 x bare)", static_cast<double>(launcherPeak) / 1024,
            1.5 * static_cast<double>(barePeak) / 1024, "MiB");
        std::printf("  %-46s %9.1f MiB\n", "resident memory at the menu",
            static_cast<double>(launcherResident) / 1024);

        const QStringList statements = bench.round(true).statements;
        QMap<QString, int> counted;
        for (const QString& statement : statements)
            ++counted[statement.left(110)];
        std::printf("\nstatements from exec to the menu (one more round, traced): %lld\n",
            static_cast<long long>(statements.size()));
        for (auto it = counted.cbegin(); it != counted.cend(); ++it)
            std::printf("  %3d x %s\n", it.value(), qPrintable(it.key()));
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "wardline_startup_bench: %s\n", failure.what());
        return 1;
    }
}
