#include "db/Param.h"

#include "db/EDatabaseError.h"
#include "db/Values.h"

#include <utility>

namespace db {

Param::Param(QString name, ParamDirection direction)
    : name_(std::move(name))
    , direction_(direction)
{
}

QString Param::asString() const
{
    return values::toText(value_);
}
qint64 Param::asInteger() const
{
    return values::toInteger(value_);
}
bool Param::asBoolean() const
{
    return values::toBoolean(value_);
}
QDateTime Param::asDateTime() const
{
    return values::toDateTime(value_);
}

void Param::setAsString(const QString& value)
{
    assignTyped(value, FieldType::String);
}
void Param::setAsInteger(qint64 value)
{
    assignTyped(value, FieldType::Integer);
}
void Param::setAsBoolean(bool value)
{
    assignTyped(value, FieldType::Boolean);
}
void Param::setAsDateTime(const QDateTime& value)
{
    assignTyped(value, FieldType::DateTime);
}

void Param::assignTyped(const QVariant& value, FieldType type)
{
    if (dataType_ == FieldType::Unknown)
        dataType_ = type;
    value_ = value;
}

Param& Params::at(int index) const
{
    if (index < 0 || index >= count())
        throw EDatabaseError(QStringLiteral("Parameter index %1 out of range").arg(index));
    return *items_[static_cast<size_t>(index)];
}

Param* Params::find(const QString& name) const
{
    for (const auto& item : items_) {
        if (item->name().compare(name, Qt::CaseInsensitive) == 0)
            return item.get();
    }
    return nullptr;
}

Param& Params::byName(const QString& name) const
{
    if (Param* found = find(name))
        return *found;
    throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

Param& Params::add(const QString& name, ParamDirection direction)
{
    items_.push_back(std::make_unique<Param>(name, direction));
    return *items_.back();
}

void Params::rebuild(const QList<QPair<QString, ParamDirection>>& names)
{
    std::vector<std::unique_ptr<Param>> rebuilt;
    for (const auto& entry : names) {
        const QString& name = entry.first;
        const ParamDirection direction = entry.second;
        auto kept = std::find_if(items_.begin(), items_.end(),
            [&](const auto& item) { return item && item->name().compare(name, Qt::CaseInsensitive) == 0; });
        if (kept != items_.end())
            rebuilt.push_back(std::move(*kept));
        else
            rebuilt.push_back(std::make_unique<Param>(name, direction));
    }
    items_ = std::move(rebuilt);
}

} // namespace db
