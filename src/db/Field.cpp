#include "db/Field.h"

#include "db/DataSet.h"
#include "db/Values.h"

#include <utility>

namespace db {

Field::Field(DataSet& dataSet, int index, Column column)
    : dataSet_(dataSet)
    , index_(index)
    , column_(std::move(column))
{
}

QVariant Field::value() const
{
    QVariant value = dataSet_.currentValue(index_);
    if (column_.type == FieldType::String && !column_.fixedLength && dataSet_.options().trimVarChar()
        && !value.isNull()) {
        QString text = values::toText(value);
        qsizetype end = text.size();
        while (end > 0 && text[end - 1] == u' ')
            --end;
        text.truncate(end);
        return text;
    }
    return value;
}

QString Field::asString() const
{
    return values::toText(value());
}
qint64 Field::asInteger() const
{
    return values::toInteger(value());
}
bool Field::asBoolean() const
{
    return values::toBoolean(value());
}
double Field::asFloat() const
{
    return values::toFloat(value());
}
QDateTime Field::asDateTime() const
{
    return values::toDateTime(value());
}

void Field::setValue(const QVariant& value)
{
    dataSet_.setCurrentValue(index_, value);
}

} // namespace db
