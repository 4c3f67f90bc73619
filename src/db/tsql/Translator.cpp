#include "db/tsql/Translator.h"

#include "db/EDatabaseError.h"
#include "db/tsql/Batch.h"
#include "db/tsql/Catalog.h"
#include "db/tsql/Conversion.h"
#include "db/tsql/Functions.h"
#include "db/tsql/GlobalTemporaryTables.h"
#include "db/tsql/ObjectName.h"
#include "db/tsql/QueryTranslator.h"
#include "db/tsql/SchemaVersion.h"
#include "db/tsql/SqliteCall.h"
#include "db/tsql/TableDefinition.h"
#include "db/tsql/Tokenizer.h"
#include "platform/FileModes.h"

#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <limits>
#include <optional>
#include <sqlite3.h>

namespace db::tsql {

namespace {

// Owner tokens sit beside the database file, named after its real path so that every way of
// reaching the file finds the same folder. The folder belongs to the file's group and is open to
// every member: each of them must leave a token there, and remove a dead holder's.
QString tokenFolderFor(sqlite3* handle, const QString& databaseFile)
{
    const char* opened = sqlite3_db_filename(handle, "main");
    QString file = opened && *opened ? QString::fromUtf8(opened) : databaseFile;
    if (file.isEmpty() || file == QLatin1String(":memory:"))
        return {};
    const QString canonical = QFileInfo(file).canonicalFilePath();
    const QString folder
        = (canonical.isEmpty() ? QFileInfo(file).absoluteFilePath() : canonical) + QStringLiteral("-tempdb");
    // A user who may not make it here learns so when a token is first needed.
    if (const std::optional<gid_t> group = platform::fileModes::groupOf(file))
        platform::fileModes::makeSharedFolder(folder, *group);
    return folder;
}

bool changesSchema(const QList<Token>& statement)
{
    return statement.first().isWord(QLatin1String("CREATE")) || statement.first().isWord(QLatin1String("DROP"));
}

Statement plain(const QString& sql)
{
    Statement statement;
    statement.sql = sql;
    return statement;
}

class StatementTranslator {
public:
    StatementTranslator(const QList<Token>& tokens, GlobalTemporaryTables& globals, const Catalog& catalog)
        : tokens_(tokens)
        , globals_(globals)
        , catalog_(catalog)
    {
    }

    QList<Statement> run()
    {
        const Token& first = tokens_.first();
        if (first.isSymbol(QLatin1String("{")))
            return { call(true) };
        if (first.kind != Token::Kind::Word)
            throwSyntaxError(tokens_, 0);
        const QString keyword = first.value.toUpper();
        if (keyword == QLatin1String("EXEC") || keyword == QLatin1String("EXECUTE"))
            return { call(false) };
        if (keyword == QLatin1String("SELECT") || keyword == QLatin1String("INSERT")
            || keyword == QLatin1String("UPDATE") || keyword == QLatin1String("DELETE")
            || keyword == QLatin1String("WITH"))
            return { query(tokens_) };
        if (keyword == QLatin1String("CREATE"))
            return create();
        if (keyword == QLatin1String("DROP"))
            return drop();
        if (keyword == QLatin1String("BEGIN") || keyword == QLatin1String("COMMIT")
            || keyword == QLatin1String("ROLLBACK"))
            return transaction(keyword);
        if (keyword == QLatin1String("SET"))
            return set();
        // The engine's own settings and diagnostics, which no T-SQL text can be mistaken for.
        if (keyword == QLatin1String("PRAGMA"))
            return { plain(renderTokens(tokens_)) };
        refuse(keyword);
    }

    // Whether the translation asked who holds a global temporary table, which changes between
    // runs of the same text without any change of the schema.
    bool dependsOnGlobals() const { return dependsOnGlobals_; }

private:
    bool wordAt(qsizetype at, const char* word) const
    {
        return at < tokens_.size() && tokens_[at].isWord(QLatin1String(word));
    }
    bool symbolAt(qsizetype at, const char* symbol) const
    {
        return at < tokens_.size() && tokens_[at].isSymbol(QLatin1String(symbol));
    }
    void expectEnd(qsizetype at) const
    {
        if (at < tokens_.size())
            throwSyntaxError(tokens_, at);
    }

    Statement query(const QList<Token>& tokens)
    {
        const TranslatedTokens translated = translateQuery(tokens, catalog_);
        Statement statement = plain(renderTokens(translated.tokens));
        statement.globalTemporaryTables = translated.globalTemporaryTables;
        return statement;
    }

    // {:RETURN_VALUE = CALL name (:a, :b)} or EXEC [:RETURN_VALUE =] name :a, :b
    Statement call(bool odbc)
    {
        Statement statement;
        statement.kind = Statement::Kind::Call;
        qsizetype at = 1;
        if (at + 1 < tokens_.size() && tokens_[at].kind == Token::Kind::Parameter
            && tokens_[at + 1].isSymbol(QLatin1String("="))) {
            statement.returnParameter = tokens_[at].value;
            at += 2;
        }
        if (odbc) {
            if (!wordAt(at, "CALL"))
                throwSyntaxError(tokens_, at);
            ++at;
        }
        if (at >= tokens_.size() || !tokens_[at].isName())
            throwSyntaxError(tokens_, at);
        const NameChain chain = readNameChain(tokens_, at);
        if (chain.star || chain.objectPart != chain.parts.size() - 1)
            throwSyntaxError(tokens_, at);
        statement.procedure = chain.parts.last().value;
        at = chain.end;
        const bool parenthesized = odbc && symbolAt(at, "(");
        if (parenthesized)
            ++at;
        const char* close = parenthesized ? ")" : (odbc ? "}" : nullptr);
        while (at < tokens_.size() && !(close && tokens_[at].isSymbol(QLatin1String(close)))) {
            if (!statement.arguments.isEmpty()) {
                if (!symbolAt(at, ","))
                    throwSyntaxError(tokens_, at);
                ++at;
            }
            if (at >= tokens_.size() || tokens_[at].kind != Token::Kind::Parameter)
                throw EDatabaseError(QStringLiteral(
                    "The embedded engine accepts only parameters (:Name) as arguments of a procedure call."));
            statement.arguments.append(tokens_[at++].value);
            if (!odbc && (wordAt(at, "OUTPUT") || wordAt(at, "OUT")))
                ++at;
        }
        if (parenthesized) {
            if (!symbolAt(at, ")"))
                throwSyntaxError(tokens_, at);
            ++at;
        }
        if (odbc) {
            if (!symbolAt(at, "}"))
                throwSyntaxError(tokens_, at);
            ++at;
        }
        expectEnd(at);
        return statement;
    }

    QList<Statement> create()
    {
        qsizetype at = 1;
        if (wordAt(at, "TABLE"))
            return createTable();
        if (wordAt(at, "VIEW")) {
            if (at + 1 >= tokens_.size() || !tokens_[at + 1].isName())
                throwSyntaxError(tokens_, at + 1);
            const NameChain chain = readNameChain(tokens_, at + 1);
            if (!wordAt(chain.end, "AS"))
                throwSyntaxError(tokens_, chain.end);
            Statement view = query(tokens_.mid(chain.end + 1));
            view.sql
                = QStringLiteral("CREATE VIEW %1 AS %2").arg(quoteName(chain.parts.last().value), view.sql);
            return { view };
        }
        const bool unique = wordAt(at, "UNIQUE");
        if (unique)
            ++at;
        if (wordAt(at, "CLUSTERED") || wordAt(at, "NONCLUSTERED"))
            ++at;
        if (wordAt(at, "INDEX"))
            return { createIndex(at + 1, unique) };
        if (at < tokens_.size() && tokens_[at].kind == Token::Kind::Word)
            refuse(QStringLiteral("CREATE ") + tokens_[at].value.toUpper());
        throwSyntaxError(tokens_, at);
    }

    QList<Statement> createTable()
    {
        const TableDefinition table = translateCreateTable(tokens_);
        if (table.name.isGlobalTemporary()) {
            Statement statement;
            statement.kind = Statement::Kind::CreateGlobalTemporaryTable;
            statement.globalTemporaryName = table.name.name;
            statement.definition = table.statements;
            return { statement };
        }
        QList<Statement> statements;
        for (const QString& sql : table.statements)
            statements.append(plain(sql));
        return statements;
    }

    ObjectName nameAt(qsizetype at, qsizetype& end) const
    {
        if (at >= tokens_.size() || !tokens_[at].isName())
            throwSyntaxError(tokens_, at);
        const NameChain chain = readNameChain(tokens_, at);
        if (chain.star)
            throwSyntaxError(tokens_, at);
        end = chain.end;
        return { chain.database, chain.parts[chain.objectPart].value };
    }

    // CREATE [UNIQUE] INDEX name ON table (columns) [INCLUDE (...)] [WHERE ...] [WITH (...)] [ON filegroup]
    Statement createIndex(qsizetype at, bool unique)
    {
        qsizetype end = 0;
        const QString index = nameAt(at, end).name;
        if (!wordAt(end, "ON"))
            throwSyntaxError(tokens_, end);
        const ObjectName table = nameAt(end + 1, end);
        if (!symbolAt(end, "("))
            throwSyntaxError(tokens_, end);
        const qsizetype close = closingParenthesis(tokens_, end);
        QStringList columns;
        for (qsizetype i = end + 1; i < close; ++i) {
            const Token& token = tokens_[i];
            if (token.isName() && !token.isWord(QLatin1String("ASC")) && !token.isWord(QLatin1String("DESC")))
                columns.append(quoteName(token.value));
            else if (token.isWord(QLatin1String("ASC")) || token.isWord(QLatin1String("DESC")))
                columns.last() += u' ' + token.value.toUpper();
            else if (!token.isSymbol(QLatin1String(",")))
                throwSyntaxError(tokens_, i);
        }
        at = close + 1;
        if (wordAt(at, "INCLUDE") && symbolAt(at + 1, "("))
            at = closingParenthesis(tokens_, at + 1) + 1;
        QString filter;
        if (wordAt(at, "WHERE")) {
            qsizetype stop = at + 1;
            while (stop < tokens_.size() && !wordAt(stop, "WITH") && !wordAt(stop, "ON"))
                ++stop;
            filter = QStringLiteral(" WHERE ")
                + renderTokens(translateQuery(tokens_.mid(at + 1, stop - at - 1), catalog_).tokens);
            at = stop;
        }
        if (wordAt(at, "WITH") && symbolAt(at + 1, "("))
            at = closingParenthesis(tokens_, at + 1) + 1;
        if (wordAt(at, "ON") && at + 1 < tokens_.size() && tokens_[at + 1].isName())
            at += 2;
        expectEnd(at);
        const QString schema = table.isLocalTemporary() ? QStringLiteral("temp.") : QString();
        return plain(QStringLiteral("CREATE %1INDEX %2%3 ON %4 (%5)%6")
                         .arg(unique ? QStringLiteral("UNIQUE ") : QString(), schema, quoteName(index),
                             quoteName(table.name), columns.join(QStringLiteral(", ")), filter));
    }

    QList<Statement> drop()
    {
        qsizetype at = 1;
        const bool table = wordAt(at, "TABLE");
        const bool view = wordAt(at, "VIEW");
        const bool index = wordAt(at, "INDEX");
        if (!table && !view && !index) {
            if (at < tokens_.size() && tokens_[at].kind == Token::Kind::Word)
                refuse(QStringLiteral("DROP ") + tokens_[at].value.toUpper());
            throwSyntaxError(tokens_, at);
        }
        const QString kind = tokens_[at].value.toUpper();
        ++at;
        const bool ifExists = wordAt(at, "IF") && wordAt(at + 1, "EXISTS");
        if (ifExists)
            at += 2;
        const QString guard = ifExists ? QStringLiteral("IF EXISTS ") : QString();
        QList<Statement> statements;
        for (;;) {
            qsizetype end = 0;
            const ObjectName name = nameAt(at, end);
            const NameChain chain = readNameChain(tokens_, at);
            if (index) {
                // DROP INDEX table.index or DROP INDEX index ON table.
                const QString indexName = chain.parts.last().value;
                const bool onTable = wordAt(end, "ON");
                ObjectName owner = onTable ? nameAt(end + 1, end) : name;
                const QString schema = owner.isLocalTemporary() ? QStringLiteral("temp.") : QString();
                statements.append(
                    plain(QStringLiteral("DROP INDEX %1%2%3").arg(guard, schema, quoteName(indexName))));
            } else if (table && name.isGlobalTemporary()) {
                dependsOnGlobals_ = dependsOnGlobals_ || ifExists;
                if (!ifExists || globals_.exists(name.name)) {
                    Statement statement;
                    statement.kind = Statement::Kind::DropGlobalTemporaryTable;
                    statement.globalTemporaryName = name.name;
                    statements.append(statement);
                }
            } else {
                statements.append(plain(QStringLiteral("DROP %1 %2%3").arg(kind, guard, name.sqlite())));
            }
            at = end;
            if (!symbolAt(at, ","))
                break;
            ++at;
        }
        expectEnd(at);
        return statements;
    }

    QList<Statement> transaction(const QString& keyword)
    {
        qsizetype at = 1;
        const bool named = wordAt(at, "TRAN") || wordAt(at, "TRANSACTION") || wordAt(at, "WORK");
        if (keyword == QLatin1String("BEGIN") && !(wordAt(at, "TRAN") || wordAt(at, "TRANSACTION")))
            throw EDatabaseError(QStringLiteral("The embedded engine does not accept BEGIN ... END blocks."));
        if (named)
            ++at;
        if (at < tokens_.size() && tokens_[at].isName())
            ++at;
        expectEnd(at);
        return { plain(keyword) };
    }

    // Session options the engine has no use for are accepted and ignored; LOCK_TIMEOUT becomes
    // the connection's busy timeout.
    QList<Statement> set()
    {
        static const QStringList ignored { QStringLiteral("NOCOUNT"), QStringLiteral("ANSI_NULLS"),
            QStringLiteral("QUOTED_IDENTIFIER"), QStringLiteral("ANSI_PADDING"),
            QStringLiteral("ANSI_WARNINGS"), QStringLiteral("ARITHABORT"),
            QStringLiteral("CONCAT_NULL_YIELDS_NULL"), QStringLiteral("XACT_ABORT") };
        if (tokens_.size() == 3 && tokens_[1].kind == Token::Kind::Word
            && ignored.contains(tokens_[1].value, Qt::CaseInsensitive)
            && (wordAt(2, "ON") || wordAt(2, "OFF")))
            return {};
        if (wordAt(1, "LOCK_TIMEOUT")) {
            qsizetype at = 2;
            const bool negative = symbolAt(at, "-");
            if (negative)
                ++at;
            if (at >= tokens_.size() || tokens_[at].kind != Token::Kind::Number)
                throwSyntaxError(tokens_, at);
            const qint64 milliseconds
                = negative ? -tokens_[at].value.toLongLong() : tokens_[at].value.toLongLong();
            expectEnd(at + 1);
            return { plain(
                QStringLiteral("PRAGMA busy_timeout = %1")
                    .arg(milliseconds < 0 ? qint64(std::numeric_limits<int>::max()) : milliseconds)) };
        }
        throw EDatabaseError(QStringLiteral("The embedded engine does not accept SET %1.")
                                 .arg(tokens_.size() > 1 ? tokens_[1].value : QString()));
    }

    const QList<Token>& tokens_;
    GlobalTemporaryTables& globals_;
    const Catalog& catalog_;
    bool dependsOnGlobals_ = false;
};

constexpr qsizetype translationsKept = 512;

// Each of `names` once, folded as SQLite folds names.
QStringList foldedNames(const QStringList& names)
{
    QStringList folded;
    for (const QString& name : names)
        folded.append(foldedName(name));
    folded.sort();
    folded.erase(std::unique(folded.begin(), folded.end()), folded.end());
    return folded;
}

// A translation of a batch with what it was made from besides its text.
struct KeptTranslation {
    Translation translation;
    // The tables the translator asked the catalog about, and what the schema said of them: while
    // these facts stay the same so does every answer the translation was made from. Gathered from
    // a text's second translation on: most texts that come once (a lock on one record) never
    // need them.
    QStringList names;
    std::optional<QByteArray> facts;
    // The schema version at which the translation was made or its facts were last found the same.
    SchemaVersion checkedAt;
};

} // namespace

// Record locks create and drop tables all the time, on every connection of every workstation;
// a translation is kept across such changes of the schema as long as the tables it names stay as
// they were.
struct Session::State {
    State(sqlite3* connection, const QString& tokenFolder)
        : handle(connection)
        , kept(connection)
        , globals(kept, tokenFolder)
    {
    }

    sqlite3* handle;
    KeptStatements kept;
    GlobalTemporaryTables globals;
    // The schema version last read, and what it says of the names asked about so far.
    SchemaVersion schema;
    SchemaFacts facts;
    // Other connections' commits when the connection's picture of the schema was last brought
    // up to date.
    qint64 othersCommits = -1;
    // Programs send the same texts again and again (lookups, generated updates, record locks);
    // translating costs more than running a keyed lookup, so translations are kept.
    QHash<QString, KeptTranslation> translated;
    // Whether the program sent an engine setting of its own (PRAGMA).
    bool settingsChanged = false;
    // Other connections' commits as the last translation read them, if it did: its statements,
    // which run right after it, need not read them again.
    std::optional<qint64> othersCommitsAtTranslation;

    // What the catalog's answers about `names` follow from: for a global temporary table this
    // connection made and holds, the statements that made it, which needs no look at the schema
    // (a record lock's own table, made anew for every lock); else what the schema says.
    QByteArray factsOf(const QStringList& names, qint64 othersCommitsNow)
    {
        QByteArray all;
        for (const QString& name : names) {
            const QStringList held = globals.definitionHeld(name, othersCommitsNow);
            const QByteArray entry = held.isEmpty()
                ? facts.of(handle, name)
                : QByteArrayLiteral("made here: ") + held.join(u';').toUtf8();
            all += QByteArray::number(entry.size()) + ':' + entry;
        }
        return all;
    }
};

Session::Session(sqlite3* handle, const QString& databaseFile)
    : state_(std::make_unique<State>(handle, tokenFolderFor(handle, databaseFile)))
{
    registerFunctions(handle, &state_->globals);
    try {
        state_->globals.removeOrphans();
    } catch (const EDatabaseError&) {
        // Busy or read-only: the orphans are removed when a statement next names them.
    }
}

Session::~Session()
{
    unregisterFunctions(state_->handle);
}

Translation Session::translate(const QString& tsql) const
{
    // A translation made without asking the catalog anything holds whatever the schema says, and
    // needs no look at the file (a record lock's create and drop).
    const auto kept = state_->translated.find(tsql);
    if (kept != state_->translated.end() && kept->facts && kept->names.isEmpty()) {
        state_->othersCommitsAtTranslation.reset();
        return kept->translation;
    }
    const FileState file = FileState::read(state_->kept);
    const SchemaVersion& version = file.schema;
    const qint64 commits = file.othersCommits;
    state_->othersCommitsAtTranslation = commits;
    if (version != state_->schema) {
        // After another connection's change the catalog would answer from the schema as it was
        // until a statement ran; this connection's own changes are in its picture already.
        if (version.main != state_->schema.main && commits != state_->othersCommits) {
            catchUpWithSchema(state_->kept);
            state_->othersCommits = commits;
        }
        state_->schema = version;
        state_->facts.at(version);
    }
    const bool again = kept != state_->translated.end();
    if (again) {
        if (kept->checkedAt == version)
            return kept->translation;
        if (kept->facts && state_->factsOf(kept->names, commits) == *kept->facts) {
            kept->checkedAt = version;
            return kept->translation;
        }
    }
    const QList<Token> tokens = tokenize(tsql);
    KeptTranslation made;
    const Catalog catalog(state_->handle);
    bool keep = true;
    const QList<QList<Token>> batch = splitBatch(tokens);
    for (qsizetype s = 0; s < batch.size(); ++s) {
        state_->settingsChanged = state_->settingsChanged || batch[s].first().isWord(QLatin1String("PRAGMA"));
        StatementTranslator translator(batch[s], state_->globals, catalog);
        made.translation.statements.append(translator.run());
        keep = keep && !translator.dependsOnGlobals();
        if (s + 1 < batch.size() && changesSchema(batch[s])) {
            made.translation.rest = tsql.mid(batch[s + 1].first().position);
            break;
        }
    }
    if (again) {
        made.names = foldedNames(catalog.tablesAskedAbout());
        made.facts = state_->factsOf(made.names, commits);
    }
    // A translation made while another connection changed the schema may not match its facts;
    // one without facts serves only at the version read before it was made, which is gone then.
    if (keep && (!made.facts || FileState::read(state_->kept).schema == version)) {
        made.checkedAt = version;
        if (state_->translated.size() >= translationsKept)
            state_->translated.clear();
        state_->translated.insert(tsql, made);
    }
    return made.translation;
}

bool Session::isLikeNew() const
{
    if (sqlite3_get_autocommit(state_->handle) == 0 || state_->settingsChanged || state_->globals.holdsAny())
        return false;
    try {
        return !state_->kept.use(QStringLiteral("SELECT 1 FROM temp.sqlite_schema"))->step();
    } catch (const EDatabaseError&) {
        return false;
    }
}

void Session::beforeRunning(const Statement& statement)
{
    for (const QString& name : statement.globalTemporaryTables)
        state_->globals.removeIfOrphaned(name, state_->othersCommitsAtTranslation);
}

void Session::runGlobalTemporary(const Statement& statement)
{
    if (statement.kind == Statement::Kind::CreateGlobalTemporaryTable) {
        state_->globals.create(statement.globalTemporaryName, statement.definition);
    } else if (statement.kind == Statement::Kind::DropGlobalTemporaryTable) {
        state_->globals.drop(statement.globalTemporaryName);
    } else {
        throw EDatabaseError(
            QStringLiteral("The statement does not create or drop a global temporary table."));
    }
}

} // namespace db::tsql
