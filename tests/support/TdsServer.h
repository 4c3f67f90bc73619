// A scripted server speaking the TDS 7.4 protocol SQL Server speaks, for tests that drive the real
// FreeTDS ODBC driver: pre-login, LOGIN7 with its acknowledgement and environment changes, SQL
// batches and RPC requests. It listens on a free loopback port, answers each request from the
// script the test gives it and records what the client sent. A test fixture, not a database.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

// The column and parameter types the fixture writes.
enum class TdsType { Char, VarChar, NVarChar, Int, BigInt, Bit, DateTime };

struct TdsColumn {
    QString name;
    TdsType type = TdsType::NVarChar;
    int size = 50; // characters of a text column
};

// What one request gets back, token by token, in the order the builder calls came. The closing
// DONE (or DONEPROC for an RPC) is added when it is sent.
class TdsAnswer {
public:
    // A result set: column metadata, one ROW per row (a null QVariant is NULL) and its DONE.
    TdsAnswer& rows(const QList<TdsColumn>& columns, const QList<QVariantList>& rows);
    // The count of a statement that changed rows (a DONE with its count).
    TdsAnswer& rowsAffected(qint64 count);
    // An ERROR token; the closing DONE then carries the error flag.
    TdsAnswer& error(int number, const QString& message, int severity = 16, int state = 1);
    TdsAnswer& info(int number, const QString& message);
    TdsAnswer& returnStatus(int status);
    // An output parameter's value; `ordinal` counts the RPC's parameters from 0.
    TdsAnswer& returnValue(int ordinal, const QString& name, TdsType type, const QVariant& value, int size = 0);
    // Bytes sent as they are, in a reply packet of their own: not TDS at all.
    TdsAnswer& raw(const QByteArray& bytes);
    // Nothing is sent: the server keeps the connection and never answers the request; the
    // driver's cancel (attention) is still answered, as a busy server does (goSilent answers none).
    TdsAnswer& silent();
    // The server closes the connection after what was built so far, without a closing DONE.
    TdsAnswer& closeConnection();

    QByteArray tokens;
    QList<qsizetype> doneAt; // where each statement's DONE token sits in `tokens`
    bool hasError = false;
    bool hasReturnStatus = false;
    bool isSilent = false;
    bool closes = false;
    bool isRaw = false;
};

// One parameter of an RPC as the client sent it.
struct TdsParameter {
    QString name; // "@P1" for a parameter of a statement, empty for a procedure's positional one
    quint8 typeCode = 0; // the TDS type byte (0x26 INTN, 0xE7 NVARCHAR, 0x68 BITN, ...)
    int typeSize = 0; // its declared length in bytes
    bool output = false;
    QVariant value; // a null QVariant for NULL
};

// One request as the client sent it.
struct TdsRequest {
    enum Kind { Batch, Rpc, Attention };
    Kind kind = Batch;
    // The batch text; for an RPC that runs a statement (sp_prepexec, sp_executesql) the statement
    // text; for another RPC the procedure's name.
    QString text;
    QString procedure; // the RPC's procedure, by name ("sp_prepexec" for its number 13)
    QString declarations; // a statement's parameter declarations ("@P1 int,@P2 nvarchar(4000)")
    QList<TdsParameter> parameters; // the values bound to the statement or procedure
};

// What the client said in its LOGIN7.
struct TdsLogin {
    quint32 tdsVersion = 0;
    QString hostName, userName, password, appName, serverName, language, database;
};

class TdsServer {
public:
    // Listens on a free loopback port until destroyed.
    TdsServer();
    ~TdsServer();
    TdsServer(const TdsServer&) = delete;
    TdsServer& operator=(const TdsServer&) = delete;

    quint16 port() const;
    // The suite's kind of connection string for this server.
    QString connectionString() const;

    // Requests whose text contains `pattern` (case ignored) get `answer`; the newest matching rule
    // wins. Without a matching rule a request gets an empty DONE (an RPC a return status of 0).
    void answer(const QString& pattern, const TdsAnswer& answer);
    // Every login is refused with this error (18456 is SQL Server's "Login failed").
    void refuseLogins(int number, const QString& message);
    // From now on no connection gets an answer to anything, until speakAgain.
    void goSilent();
    void speakAgain();
    // Never answers the pre-login: a server that accepts the connection and then says nothing.
    void neverAnswerPreLogin();
    // Closes every connection now open, as a server that drops its sessions does.
    void dropConnections();

    // Everything received so far, on every connection, in order (pre-login excluded).
    QList<TdsRequest> requests() const;
    // The requests that are not the driver's or Qt's own setup of a session.
    QList<TdsRequest> statements() const;
    QList<TdsLogin> logins() const;
    int connectionsAccepted() const;

    static QString databaseName() { return QStringLiteral("wardline"); }
    static QString userName() { return QStringLiteral("WardlineUA"); }
    static QString password() { return QStringLiteral("Pa{ss}}wo rd!"); }

private:
    struct State;
    std::shared_ptr<State> state_;
};
