#include "platform/SystemInfo.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform {

QString userName()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    return found ? QString::fromLocal8Bit(found->pw_name) : QString();
}

QString computerName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return QString::fromLocal8Bit(name);
}

void sleepMilliseconds(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    timespec remaining { milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L };
    while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) { }
}

} // namespace platform
