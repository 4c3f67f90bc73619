#include "platform/ProcessStarter.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform {

namespace {

using Step = ProcessStarter::Failure::Step;

struct Report {
    int step;
    int error;
};

// Between fork and exec only async-signal-safe calls are made.
[[noreturn]] void runGrandchild(int reportFd, const char* folder, const char* program, char* const* argv)
{
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    Report report { static_cast<int>(Step::WorkingFolder), 0 };
    if (folder[0] == '\0' || ::chdir(folder) == 0) {
        ::execve(program, argv, environ);
        report.step = static_cast<int>(Step::Program);
    }
    report.error = errno;
    [[maybe_unused]] const ssize_t written = ::write(reportFd, &report, sizeof report);
    ::_exit(127);
}

} // namespace

ProcessStarter::Failure DetachedProcessStarter::start(
    const QString& program, const QStringList& arguments, const QString& workingFolder)
{
    const std::string programText = program.toStdString();
    const std::string folderText = workingFolder.toStdString();
    std::vector<std::string> argumentTexts { programText };
    for (const QString& argument : arguments)
        argumentTexts.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (std::string& text : argumentTexts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return { Step::Program, errno };

    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return { Step::Program, error };
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
            runGrandchild(pipeFds[1], folderText.c_str(), programText.c_str(), argv.data());
        if (grandchild < 0) {
            const Report report { static_cast<int>(Step::Program), errno };
            [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &report, sizeof report);
        }
        ::_exit(0);
    }

    ::close(pipeFds[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    Report report { static_cast<int>(Step::None), 0 };
    ssize_t got;
    do
        got = ::read(pipeFds[0], &report, sizeof report);
    while (got < 0 && errno == EINTR);
    ::close(pipeFds[0]);
    if (got != static_cast<ssize_t>(sizeof report))
        return {};
    return { static_cast<Step>(report.step), report.error };
}

} // namespace platform
