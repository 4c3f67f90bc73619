// Loaded into the launcher by the start-up benchmark (LD_PRELOAD): every connection the program
// opens to its embedded engine reports each statement it starts, with the monotonic time, to the
// file named by WARDLINE_STATEMENT_TRACE. The program itself is not changed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <string>
#include <unistd.h>

namespace {

int traceStatement(unsigned type, void*, void* statement, void* reported)
{
    if (type != SQLITE_TRACE_STMT)
        return 0;
    // The start of a trigger is reported as a comment naming it; it belongs to the statement that
    // fired it.
    if (!reported || std::strncmp(static_cast<const char*>(reported), "--", 2) == 0)
        return 0;
    const char* text = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (!text)
        return 0;
    const char* path = std::getenv("WARDLINE_STATEMENT_TRACE");
    if (!path)
        return 0;
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::string line = std::to_string(static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec) + '\t';
    for (const char* c = text; *c; ++c)
        line += (*c == '\n' || *c == '\t' || *c == '\r') ? ' ' : *c;
    line += '\n';
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
        ::close(fd);
    }
    return 0;
}

} // namespace

extern "C" int sqlite3_open_v2(const char* filename, sqlite3** handle, int flags, const char* vfs)
{
    using Open = int (*)(const char*, sqlite3**, int, const char*);
    static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "sqlite3_open_v2"));
    const int result = real(filename, handle, flags, vfs);
    if (result == SQLITE_OK && handle && *handle)
        sqlite3_trace_v2(*handle, SQLITE_TRACE_STMT, traceStatement, nullptr);
    return result;
}
