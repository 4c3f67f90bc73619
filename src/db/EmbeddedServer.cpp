#include "db/EmbeddedServer.h"

#include <QMutex>
#include <QMutexLocker>
#include <map>

namespace db::embedded {
namespace {

// Registration happens while the program starts; lookups may come from any connection, so the
// registry is guarded. A map keeps the address findProcedure hands out valid when more register.
struct Registry {
    QMutex mutex;
    std::map<QString, Procedure> procedures;
    QList<ConnectionSetup> setups;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

QString procedureKey(const QString& name)
{
    QString key = name.trimmed().toLower();
    if (key.startsWith(QLatin1String("dbo.")))
        key.remove(0, 4);
    return key;
}

} // namespace

void registerProcedure(const QString& name, Procedure procedure)
{
    QMutexLocker lock(&registry().mutex);
    registry().procedures.insert_or_assign(procedureKey(name), std::move(procedure));
}

void registerConnectionSetup(ConnectionSetup setup)
{
    QMutexLocker lock(&registry().mutex);
    registry().setups.append(std::move(setup));
}

const Procedure* findProcedure(const QString& name)
{
    QMutexLocker lock(&registry().mutex);
    const auto found = registry().procedures.find(procedureKey(name));
    return found == registry().procedures.end() ? nullptr : &found->second;
}

void runConnectionSetups(sqlite3* handle)
{
    QList<ConnectionSetup> setups;
    {
        QMutexLocker lock(&registry().mutex);
        setups = registry().setups;
    }
    for (const ConnectionSetup& setup : setups)
        setup(handle);
}

} // namespace db::embedded
