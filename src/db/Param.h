// The parameters of a dataset: each with a name, a data type, a direction, a size and a value
// (null until one is assigned). Names compare without regard to case.
#pragma once

#include "db/DataTypes.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

namespace db {

class Param {
public:
    explicit Param(QString name, ParamDirection direction = ParamDirection::Input);

    const QString& name() const { return name_; }

    FieldType dataType() const { return dataType_; }
    void setDataType(FieldType type) { dataType_ = type; }
    ParamDirection direction() const { return direction_; }
    void setDirection(ParamDirection direction) { direction_ = direction; }
    // Maximum length in characters of a text value; 0 for none.
    int size() const { return size_; }
    void setSize(int size) { size_ = size; }

    // The value as assigned, or as a call wrote it back; a null QVariant is NULL.
    const QVariant& value() const { return value_; }
    void setValue(const QVariant& value) { value_ = value; }
    bool isNull() const { return value_.isNull(); }
    void clear() { value_ = QVariant(); }

    // Readers convert as fields do (db/Values.h); typed writers also give an untyped parameter
    // their type.
    QString asString() const;
    qint64 asInteger() const;
    bool asBoolean() const;
    QDateTime asDateTime() const;
    void setAsString(const QString& value);
    void setAsInteger(qint64 value);
    void setAsBoolean(bool value);
    void setAsDateTime(const QDateTime& value);

private:
    void assignTyped(const QVariant& value, FieldType type);

    QString name_;
    FieldType dataType_ = FieldType::Unknown;
    ParamDirection direction_;
    int size_ = 0;
    QVariant value_;
};

// The parameters in order; addresses stay valid until the parameter is removed.
class Params {
public:
    int count() const { return static_cast<int>(items_.size()); }
    Param& at(int index) const;
    // Raises EDatabaseError "Parameter 'NAME' not found" for an unknown name.
    Param& byName(const QString& name) const;
    Param* find(const QString& name) const;

    Param& add(const QString& name, ParamDirection direction = ParamDirection::Input);
    void clear() { items_.clear(); }
    // Makes the list hold exactly these names in this order, keeping the declaration and value
    // of every parameter whose name stays.
    void rebuild(const QList<QPair<QString, ParamDirection>>& names);

private:
    std::vector<std::unique_ptr<Param>> items_;
};

} // namespace db
