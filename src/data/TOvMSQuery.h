// The suite's query components: an SQL query with the cooperative record lock, and the query that
// the suite's forms and data modules hold, which still reads the search settings of older stored
// forms in order to refuse them.
#pragma once

#include "data/RecordLocking.h"
#include "db/Query.h"

#include <QList>
#include <QString>

class TOvCustomMSQuery : public TOvRecordLocking<db::Query> {
    Q_OBJECT
    Q_PROPERTY(bool RecordLocksMake READ RecordLocksMake WRITE SetRecordLocksMake STORED false)
    Q_PROPERTY(bool RecordLocksCheck READ RecordLocksCheck WRITE SetRecordLocksCheck STORED false)
    Q_PROPERTY(QString OvVersion READ OvVersion)

public:
    explicit TOvCustomMSQuery(QObject* AOwner = nullptr);
};

// An index definition of an older stored form: its name and its fields.
struct TIndexDef {
    QString Name;
    QString Fields;

    bool operator==(const TIndexDef&) const = default;
};

class TOvMSQuery : public TOvCustomMSQuery {
    Q_OBJECT
    Q_PROPERTY(QString IndexName READ IndexName WRITE SetIndexName)
    Q_PROPERTY(QString TableName READ TableName WRITE SetTableName)
    Q_PROPERTY(bool AutoLoadIndexDefs READ AutoLoadIndexDefs WRITE SetAutoLoadIndexDefs STORED false)

public:
    explicit TOvMSQuery(QObject* AOwner = nullptr);

    // Kept so that stored forms carrying them can be read; a query that uses them must become a
    // search query, and loading one outside design mode fails.
    const QString& IndexName() const { return FIndexName; }
    void SetIndexName(const QString& Value) { FIndexName = Value; }
    const QString& TableName() const { return FTableName; }
    void SetTableName(const QString& Value) { FTableName = Value; }
    bool AutoLoadIndexDefs() const { return FAutoLoadIndexDefs; }
    void SetAutoLoadIndexDefs(bool Value) { FAutoLoadIndexDefs = Value; }
    QList<TIndexDef>& IndexDefs() { return FIndexDefs; }
    const QList<TIndexDef>& IndexDefs() const { return FIndexDefs; }

    platform::PropertyStream writeProperties() const override;

protected:
    // Outside design mode, raises Exception "TOvMSQuery 'NAME' must be converted to
    // TOvMSSearchQuery" when any of the search settings above is in use.
    void Loaded() override;
    // Index definitions are stored as "IndexDefs.Name" (starting a definition) and
    // "IndexDefs.Fields" entries.
    void readProperty(const platform::StoredProperty& property) override;

private:
    QString FIndexName;
    QList<TIndexDef> FIndexDefs;
    QString FTableName;
    bool FAutoLoadIndexDefs = true;
};
