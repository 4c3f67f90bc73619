// A database connection: the connection string (its "Provider" item chooses the backend), the
// options, open and close, the database name, statements without result set, and the datasets
// created through it. Subclasses extend the connect step, the options and the dataset class.
#pragma once

#include "db/Backend.h"
#include "db/ConnectionOptions.h"
#include "platform/Component.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>
#include <memory>

namespace db {

class DataSet;
class Query;

class Connection : public platform::Component {
    Q_OBJECT

public:
    // A component: the owner frees it with itself, and the component name is the object name.
    explicit Connection(QObject* owner = nullptr);
    // Closes the connection first.
    ~Connection() override;

    QString connectionString() const { return connectionString_; }
    // Takes effect at the next open.
    void setConnectionString(const QString& text) { connectionString_ = text; }

    // Whether the connection may ask the user for credentials when it opens (on by default).
    // No backend of this platform asks: credentials travel in the connection string.
    bool loginPrompt() const { return loginPrompt_; }
    void setLoginPrompt(bool prompt) { loginPrompt_ = prompt; }

    // Created on first use through createOptions(), so a subclass's options class and defaults
    // apply.
    ConnectionOptions& options();
    // Copies every setting of the given options into this connection's own.
    void setOptions(const ConnectionOptions& options) { this->options().assign(options); }

    // Opens the connection unless it is open; runs the connect step. Raises EDatabaseError.
    void open();
    // Closes every dataset of the connection, then the session. Never throws.
    void close() noexcept;
    bool isConnected() const;

    // The name of the database: the server's answer while connected, else the connection
    // string's "Initial Catalog" (or "Database"); for the embedded engine without one, the
    // database file's base name.
    QString databaseName() const;

    // Runs a statement or batch that returns no rows, opening the connection when needed.
    // The values go to the statement's parameters by position, in the order their names first
    // occur. Returns the number of rows changed (-1 when unknown).
    qint64 execSQL(const QString& sql, const QVariantList& values = {});

    // A new query on this connection, owned by `owner`, designing when this connection is.
    // Subclasses return their own query class.
    virtual Query* createDataSet(QObject* owner = nullptr);

    // The open session, opening the connection when needed. For datasets and helpers of this
    // layer.
    Backend& backend();
    // The primary-key columns of a table, asked once per table and connection.
    QStringList primaryKey(const QString& table);

protected:
    // The connect step, run by open(): subclasses do their work and then call this one, which
    // chooses the backend from the connection string and opens it.
    virtual void connectStep();
    // Makes the options object; subclasses return their own options class.
    virtual std::unique_ptr<ConnectionOptions> createOptions();

private:
    friend class DataSet;
    void attach(DataSet* dataSet);
    void detach(DataSet* dataSet);

    QString connectionString_;
    bool loginPrompt_ = true;
    std::unique_ptr<ConnectionOptions> options_;
    std::unique_ptr<Backend> backend_;
    QList<DataSet*> dataSets_;
    QHash<QString, QStringList> primaryKeys_;
};

} // namespace db
