#include "LockFaults.h"

#include "db/EmbeddedServer.h"

#include <atomic>
#include <cstring>
#include <sqlite3.h>

namespace lockfaults {

namespace {

std::atomic<Refuse> refused { Refuse::Nothing };

bool isLockTable(const char* name)
{
    return name && std::strncmp(name, "##LOCK-", 7) == 0;
}

int authorize(void*, int action, const char* first, const char*, const char*, const char*)
{
    const Refuse what = refused.load();
    const bool refuse = (what == Refuse::Create && action == SQLITE_CREATE_TABLE && isLockTable(first))
        || (what == Refuse::Insert && action == SQLITE_INSERT && isLockTable(first))
        || (what == Refuse::Drop && action == SQLITE_DROP_TABLE && isLockTable(first));
    return refuse ? SQLITE_DENY : SQLITE_OK;
}

} // namespace

void install()
{
    static const bool installed = [] {
        db::embedded::registerConnectionSetup(
            [](sqlite3* handle) { sqlite3_set_authorizer(handle, authorize, nullptr); });
        return true;
    }();
    (void)installed;
}

Guard::Guard(Refuse what)
{
    refused = what;
}

Guard::~Guard()
{
    refused = Refuse::Nothing;
}

} // namespace lockfaults
