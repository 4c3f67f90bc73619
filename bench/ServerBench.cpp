// The database work of a login and of editing a record, on the embedded engine through the client
// layer: a connection's opening, the user lookup and the access-level lookup of the menu with 1,000
// and with 1,000,000 rows in AccessV4, a record-lock claim and release beside the same statements
// sent straight to SQLite, a whole ovsp_Login, and the three refused logins (unknown name, wrong password, locked account)
// side by side.
// Run: build/bin/wardline_bench (it makes its databases in a temporary folder).
#include "AdminConnection.h"
#include "data/LockTable.h"
#include "db/ConnectionString.h"
#include "db/EmbeddedBackend.h"
#include "db/Query.h"
#include "db/StoredProc.h"
#include "embedded/EmbeddedServerObjects.h"
#include "embedded/PasswordHash.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <ctime>
#include <map>
#include <sqlite3.h>
#include <stdexcept>
#include <sys/stat.h>

namespace {

constexpr int kModulesPerUser = 11;

QString perNoOf(int user)
{
    return QStringLiteral("P%1").arg(user, 7, 10, QLatin1Char('0'));
}
QString userNameOf(int user)
{
    return QStringLiteral("USER%1").arg(user);
}
QString moduleOf(int module)
{
    return QStringLiteral("WDMODULE%1").arg(module);
}

// One database per size, made once: users with eleven access rows each.
class BenchDatabase {
public:
    explicit BenchDatabase(int accessRows)
        : users_(accessRows / kModulesPerUser)
    {
        installEmbeddedServer();
        connection_ = admin::createEmbeddedDatabase(path());
        fill(dynamic_cast<db::EmbeddedBackend&>(connection_->backend()).handle(), accessRows);
    }

    db::Connection& connection() { return *connection_; }
    QString path() const { return folder_.filePath(QStringLiteral("Bench.db")); }
    int users() const { return users_; }

    static BenchDatabase& withAccessRows(int rows)
    {
        static std::map<int, std::unique_ptr<BenchDatabase>> made;
        auto& database = made[rows];
        if (!database)
            database = std::make_unique<BenchDatabase>(rows);
        return *database;
    }

private:
    void fill(sqlite3* handle, int accessRows)
    {
        const QByteArray hash = server::hashPassword(QStringLiteral("PASSWORD1")).toUtf8();
        sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* user = nullptr;
        sqlite3_prepare_v2(handle,
            "INSERT INTO Users (UserName, PerNo, EncryptedPassword, PwdLastChanged) "
            "VALUES (?, ?, ?, strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime'))",
            -1, &user, nullptr);
        sqlite3_stmt* access = nullptr;
        sqlite3_prepare_v2(handle,
            "INSERT INTO AccessV4 (UNIQUEKEY, PerNo, Suite, Module, Section, [Level]) VALUES (?, ?, 'WARD', "
            "?, 'RUN', 'FA')",
            -1, &access, nullptr);
        for (int row = 0; row < accessRows; ++row) {
            const int owner = row / kModulesPerUser;
            const QByteArray perNo = perNoOf(owner).toUtf8();
            if (row % kModulesPerUser == 0) {
                const QByteArray name = userNameOf(owner).toUtf8();
                sqlite3_bind_text(user, 1, name.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(user, 2, perNo.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(user, 3, hash.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_step(user);
                sqlite3_reset(user);
            }
            const QByteArray key = QStringLiteral("K%1").arg(row, 21, 10, QLatin1Char('0')).toUtf8();
            const QByteArray module = moduleOf(row % kModulesPerUser).toUtf8();
            sqlite3_bind_text(access, 1, key.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(access, 2, perNo.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(access, 3, module.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(access);
            sqlite3_reset(access);
        }
        sqlite3_finalize(user);
        sqlite3_finalize(access);
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
    }

    QTemporaryDir folder_;
    int users_;
    std::unique_ptr<db::Connection> connection_;
};

// A connection to the database opened and closed again, as each of the launcher's connections is
// opened before its menu shows (the first open of the file in the process is not among them).
// A connection opened and closed. Argument 0 opens the file again on the same thread, which takes
// over the connection closed last (as the program does while it starts); 1 changes the file's
// record (its mode set again) before each open, so that every open is a new one.
void connectionOpen(benchmark::State& state)
{
    BenchDatabase& database = BenchDatabase::withAccessRows(1000);
    db::ConnectionString connectionString;
    connectionString.setValue(QStringLiteral("Provider"), QStringLiteral("SQLite"));
    connectionString.setValue(QStringLiteral("Data Source"), database.path());
    const QByteArray path = QFile::encodeName(database.path());
    struct stat file { };
    ::stat(path.constData(), &file);
    state.SetLabel(state.range(0) == 0 ? "again on the same thread" : "a new connection each time");
    for (auto _ : state) {
        if (state.range(0) == 1) {
            state.PauseTiming();
            ::chmod(path.constData(), file.st_mode & 07777);
            state.ResumeTiming();
        }
        db::Connection connection;
        connection.setLoginPrompt(false);
        connection.setConnectionString(connectionString.toString());
        connection.open();
        connection.close();
    }
}

// A single-value lookup as the program makes it: a fresh read-only query, values by position.
QVariant lookupValue(db::Connection& connection, const QString& sql, const QVariantList& values)
{
    db::Query query;
    query.setConnection(&connection);
    query.setReadOnly(true);
    query.setSQLText(sql);
    for (int i = 0; i < values.size() && i < query.params().count(); ++i)
        query.params().at(i).setValue(values[i]);
    query.open();
    const QVariant value = query.isEmpty() ? QVariant() : query.field(0).value();
    query.close();
    return value;
}

void userLookup(benchmark::State& state)
{
    BenchDatabase& database = BenchDatabase::withAccessRows(int(state.range(0)));
    int user = 0;
    for (auto _ : state) {
        const QVariant perNo = lookupValue(database.connection(),
            QStringLiteral("SELECT TOP 1 PerNo FROM dbo.Users WHERE UserName = :UserName"),
            { userNameOf(user) });
        benchmark::DoNotOptimize(perNo);
        user = (user + 7919) % database.users();
    }
}

void accessLevelLookup(benchmark::State& state)
{
    BenchDatabase& database = BenchDatabase::withAccessRows(int(state.range(0)));
    int user = 0;
    int module = 0;
    for (auto _ : state) {
        const QVariant level = lookupValue(database.connection(),
            QStringLiteral("SELECT TOP 1 [Level] FROM AccessV4 WHERE PerNo = :PerNo AND Suite = :Suite AND "
                           "Module = :Module AND Section = :Section"),
            { perNoOf(user), QStringLiteral("WARD"), moduleOf(module), QStringLiteral("RUN") });
        benchmark::DoNotOptimize(level);
        user = (user + 7919) % database.users();
        module = (module + 1) % kModulesPerUser;
    }
}

// Wall and CPU time of this thread, in nanoseconds.
struct Clocks {
    qint64 wall = 0;
    qint64 cpu = 0;

    static Clocks now()
    {
        timespec wall {};
        timespec cpu {};
        clock_gettime(CLOCK_MONOTONIC, &wall);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        return { wall.tv_sec * 1000000000LL + wall.tv_nsec, cpu.tv_sec * 1000000000LL + cpu.tv_nsec };
    }
    Clocks& operator+=(const Clocks& other)
    {
        wall += other.wall;
        cpu += other.cpu;
        return *this;
    }
    Clocks operator-(const Clocks& other) const { return { wall - other.wall, cpu - other.cpu }; }
};

template <class Work> Clocks timed(Work&& work)
{
    const Clocks started = Clocks::now();
    work();
    return Clocks::now() - started;
}

void rawExec(sqlite3* handle, const QByteArray& sql)
{
    if (sqlite3_exec(handle, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(handle));
}

// A record lock claimed and released as the program does it (create the lock table, write the
// holder row, drop the table, through the client layer and the T-SQL dialect), beside the same
// three statements sent straight to SQLite on the same connection's file, alternating in one run.
// The counters give each side's mean per claim and release; the ratio is the cost of our layers.
// Argument 0 locks the same record again and again (a user who edits one record many times);
// 1 locks another record each time (the statements' texts are new, as when users go through many
// records), so nothing learnt from an earlier text can serve.
void recordLockClaimAndRelease(benchmark::State& state)
{
    BenchDatabase& database = BenchDatabase::withAccessRows(1000);
    const bool anotherRecordEachTime = state.range(0) == 1;
    sqlite3* handle = dynamic_cast<db::EmbeddedBackend&>(database.connection().backend()).handle();
    int record = 0;
    QString statements[3];
    QByteArray rawStatements[3];
    const auto prepare = [&] {
        const QString key = QStringLiteral("0A6omzJbzWSOAJfBN%1").arg(record, 5, 10, QLatin1Char('0'));
        const QString lockTable = LockTableName(QStringLiteral("Bench"), QStringLiteral("UAMODULES"), key);
        const TLockHolder holder { QStringLiteral("Bench"), QStringLiteral("UAMODULES"), key,
            QStringLiteral("WS01"), QStringLiteral("clerk"), QStringLiteral("wardline"),
            QDateTime(QDate(2024, 5, 1), QTime(10, 0)) };
        statements[0] = CreateLockTableSQL(lockTable);
        statements[1] = InsertLockHolderSQL(lockTable, holder);
        statements[2] = DropLockTableSQL(lockTable);
        // The same texts with the table's name as SQLite spells it.
        const QString rawName = QStringLiteral("\"##LOCK-Bench.UAMODULES.%1\"").arg(key);
        for (int i = 0; i < 3; ++i)
            rawStatements[i] = QString(statements[i]).replace(lockTable, rawName).toUtf8();
    };
    prepare();
    const auto throughLayers = [&] {
        for (const QString& statement : statements)
            database.connection().execSQL(statement);
    };
    const auto straight = [&] {
        for (const QByteArray& statement : rawStatements)
            rawExec(handle, statement);
    };
    Clocks layers;
    Clocks raw;
    bool layersFirst = true;
    for (auto _ : state) {
        if (anotherRecordEachTime) {
            state.PauseTiming();
            ++record;
            prepare();
            state.ResumeTiming();
        }
        if (layersFirst) {
            layers += timed(throughLayers);
            raw += timed(straight);
        } else {
            raw += timed(straight);
            layers += timed(throughLayers);
        }
        layersFirst = !layersFirst;
    }
    const double claims = double(state.iterations());
    state.counters["layers_cpu_us"] = double(layers.cpu) / 1e3 / claims;
    state.counters["sqlite_cpu_us"] = double(raw.cpu) / 1e3 / claims;
    state.counters["cpu_ratio"] = double(layers.cpu) / double(std::max<qint64>(1, raw.cpu));
    state.counters["layers_wall_us"] = double(layers.wall) / 1e3 / claims;
    state.counters["sqlite_wall_us"] = double(raw.wall) / 1e3 / claims;
    state.counters["wall_ratio"] = double(layers.wall) / double(std::max<qint64>(1, raw.wall));
}

// ovsp_Login as the program calls it; its return value.
qint64 callLogin(db::Connection& connection, const QString& userName, const QString& password)
{
    db::StoredProc call;
    call.setConnection(&connection);
    call.setSQLText(
        QStringLiteral("{:RETURN_VALUE = CALL ovsp_Login (:UserName, :Password, :PasswordExpired, "
                       ":ErrorMessage, :PrimaryLogin, :ModuleName, :ModuleVersion, :LoginSessionKey)}"));
    call.paramByName(QStringLiteral("UserName")).setValue(userName);
    call.paramByName(QStringLiteral("Password")).setValue(password);
    call.paramByName(QStringLiteral("PrimaryLogin")).setValue(true);
    call.paramByName(QStringLiteral("ModuleName")).setValue(QStringLiteral("bench"));
    call.paramByName(QStringLiteral("ModuleVersion")).setValue(QStringLiteral("1"));
    call.execProc();
    return call.paramByName(QStringLiteral("Return_Value")).asInteger();
}

void login(benchmark::State& state)
{
    BenchDatabase& database = BenchDatabase::withAccessRows(1000);
    for (auto _ : state) {
        if (callLogin(database.connection(), userNameOf(1), QStringLiteral("PASSWORD1")) == 0)
            state.SkipWithError("the login was refused");
    }
}

// The three refusals a guesser meets, which must take the same time so that none tells whether a
// name exists: 0 a name without an account, 1 an account with a wrong password, 2 a locked
// account. Lock-outs are off, so that the first two stay what they are; the third account is
// locked by hand.
void refusedLogin(benchmark::State& state)
{
    BenchDatabase& database = BenchDatabase::withAccessRows(1000);
    database.connection().execSQL(
        QStringLiteral("UPDATE ServerSettings SET Value = 0 WHERE Name = 'LockoutThreshold'"));
    database.connection().execSQL(QStringLiteral("UPDATE Users SET LockedUntil = '2999-01-01 00:00:00.000' "
                                                 "WHERE UserName = :UserName"),
        { userNameOf(3) });
    const QString names[] = { QStringLiteral("NOSUCHUSER"), userNameOf(2), userNameOf(3) };
    const char* const labels[] = { "unknown name", "wrong password", "locked account" };
    state.SetLabel(labels[state.range(0)]);
    for (auto _ : state) {
        if (callLogin(database.connection(), names[state.range(0)], QStringLiteral("WRONGPASS")) != 0)
            state.SkipWithError("the login was accepted");
    }
}

BENCHMARK(connectionOpen)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond)->Repetitions(3);
BENCHMARK(userLookup)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(accessLevelLookup)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(recordLockClaimAndRelease)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond)->Repetitions(3);
BENCHMARK(login)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(refusedLogin)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
