// Feeds arbitrary text to the T-SQL dialect: translation either refuses it with EDatabaseError or
// gives SQLite statements that read back as whole tokens, and SQLite can be asked to prepare
// each of them; nothing crashes, hangs or throws anything else.
#include "db/EDatabaseError.h"
#include "db/tsql/Tokenizer.h"
#include "db/tsql/Translator.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sqlite3.h>

namespace {

struct Engine {
    Engine()
    {
        sqlite3_open(":memory:", &handle);
        session = std::make_unique<db::tsql::Session>(handle, QString());
        sqlite3_exec(
            handle, "CREATE TABLE Users (UserName TEXT COLLATE TSQL, PerNo TEXT)", nullptr, nullptr, nullptr);
    }

    sqlite3* handle = nullptr;
    std::unique_ptr<db::tsql::Session> session;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Engine engine;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    db::tsql::Translation translation;
    try {
        translation = engine.session->translate(text);
    } catch (const EDatabaseError&) {
        return 0;
    } catch (...) {
        std::abort();
    }
    for (const db::tsql::Statement& statement : translation.statements) {
        if (statement.kind != db::tsql::Statement::Kind::Plain)
            continue;
        try {
            db::tsql::tokenize(statement.sql); // quotes the translator wrote always close
        } catch (...) {
            std::abort();
        }
        sqlite3_stmt* prepared = nullptr;
        sqlite3_prepare_v2(engine.handle, statement.sql.toUtf8().constData(), -1, &prepared, nullptr);
        sqlite3_finalize(prepared);
    }
    return 0;
}
