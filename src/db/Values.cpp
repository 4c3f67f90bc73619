#include "db/Values.h"

#include "db/EDatabaseError.h"

#include <cmath>

namespace db::values {
namespace {

const QString dateTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

[[noreturn]] void notConvertible(const QVariant& value, const char* kind)
{
    throw EDatabaseError(
        QStringLiteral("'%1' is not a valid %2 value").arg(toText(value), QLatin1String(kind)));
}

} // namespace

QString toText(const QVariant& value)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime:
        return value.toDateTime().toString(dateTimeFormat);
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

qint64 toInteger(const QVariant& value)
{
    if (value.isNull())
        return 0;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    if (isNumber(value)) {
        const double number = value.toDouble();
        if (value.typeId() == QMetaType::Double && number != std::trunc(number))
            notConvertible(value, "integer");
        return value.toLongLong();
    }
    bool ok = false;
    const qint64 number = toText(value).trimmed().toLongLong(&ok);
    if (!ok)
        notConvertible(value, "integer");
    return number;
}

bool toBoolean(const QVariant& value)
{
    if (value.isNull())
        return false;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isNumber(value))
        return value.toDouble() != 0;
    const QString text = toText(value).trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok)
        notConvertible(value, "Boolean");
    return number != 0;
}

double toFloat(const QVariant& value)
{
    if (value.isNull())
        return 0;
    if (value.typeId() == QMetaType::Bool || isNumber(value))
        return value.toDouble();
    bool ok = false;
    const double number = toText(value).trimmed().toDouble(&ok);
    if (!ok)
        notConvertible(value, "floating point");
    return number;
}

QDateTime toDateTime(const QVariant& value)
{
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().startOfDay();
    const QString text = toText(value).trimmed();
    for (const char* format :
        { "yyyy-MM-dd hh:mm:ss.zzz", "yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm", "yyyy-MM-dd" }) {
        const QDateTime parsed = QDateTime::fromString(text, QLatin1String(format));
        if (parsed.isValid())
            return parsed;
    }
    // The "T" form, with or without a fraction or a zone.
    const QDateTime iso = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!iso.isValid())
        notConvertible(value, "date and time");
    return iso.toLocalTime();
}

QVariant convert(const QVariant& value, FieldType type)
{
    if (value.isNull())
        return value;
    switch (type) {
    case FieldType::Unknown:
    case FieldType::Blob:
        return value;
    case FieldType::String:
        return toText(value);
    case FieldType::Integer:
        return toInteger(value);
    case FieldType::Boolean:
        return toBoolean(value);
    case FieldType::Float:
        return toFloat(value);
    case FieldType::DateTime:
        return toDateTime(value);
    }
    return value;
}

} // namespace db::values
