#include "db/tsql/ColumnType.h"

#include "db/EDatabaseError.h"
#include "db/tsql/DateTimeText.h"

#include <QByteArray>
#include <QUuid>
#include <cmath>
#include <limits>

namespace db::tsql {

namespace {

using Name = ColumnType::Name;

struct TypeInfo {
    const char* text;
    Name name;
    int arguments; // how many numbers the parentheses may hold
    qint64 defaultLength; // length, or precision, when none is written
    qint64 defaultScale;
    qint64 maximum; // largest length or precision; 0 when the type takes no length
    bool allowsMax;
};

const TypeInfo types[] = {
    { "CHAR", Name::Char, 1, 1, 0, 8000, false },
    { "CHARACTER", Name::Char, 1, 1, 0, 8000, false },
    { "VARCHAR", Name::VarChar, 1, 1, 0, 8000, true },
    { "NCHAR", Name::NChar, 1, 1, 0, 4000, false },
    { "NVARCHAR", Name::NVarChar, 1, 1, 0, 4000, true },
    { "TEXT", Name::Text, 0, ColumnType::max, 0, 0, false },
    { "NTEXT", Name::NText, 0, ColumnType::max, 0, 0, false },
    { "SYSNAME", Name::SysName, 0, 128, 0, 0, false },
    { "BIT", Name::Bit, 0, 1, 0, 0, false },
    { "TINYINT", Name::TinyInt, 0, 3, 0, 0, false },
    { "SMALLINT", Name::SmallInt, 0, 5, 0, 0, false },
    { "INT", Name::Int, 0, 10, 0, 0, false },
    { "INTEGER", Name::Int, 0, 10, 0, 0, false },
    { "BIGINT", Name::BigInt, 0, 19, 0, 0, false },
    { "DECIMAL", Name::Decimal, 2, 18, 0, 38, false },
    { "DEC", Name::Decimal, 2, 18, 0, 38, false },
    { "NUMERIC", Name::Numeric, 2, 18, 0, 38, false },
    { "MONEY", Name::Money, 0, 19, 4, 0, false },
    { "SMALLMONEY", Name::SmallMoney, 0, 10, 4, 0, false },
    { "FLOAT", Name::Float, 1, 53, 0, 53, false },
    { "REAL", Name::Real, 0, 24, 0, 0, false },
    { "DATETIME", Name::DateTime, 0, 23, 3, 0, false },
    { "SMALLDATETIME", Name::SmallDateTime, 0, 16, 0, 0, false },
    { "DATE", Name::Date, 0, 10, 0, 0, false },
    { "DATETIME2", Name::DateTime2, 1, 27, 7, 0, false },
    { "TIME", Name::Time, 1, 16, 7, 0, false },
    { "UNIQUEIDENTIFIER", Name::UniqueIdentifier, 0, 36, 0, 0, false },
    { "BINARY", Name::Binary, 1, 1, 0, 8000, false },
    { "VARBINARY", Name::VarBinary, 1, 1, 0, 8000, true },
    { "IMAGE", Name::Image, 0, ColumnType::max, 0, 0, false },
};

const TypeInfo* findType(const QString& name)
{
    for (const TypeInfo& info : types) {
        if (name.compare(QLatin1String(info.text), Qt::CaseInsensitive) == 0)
            return &info;
    }
    return nullptr;
}

const TypeInfo& infoOf(Name name)
{
    for (const TypeInfo& info : types) {
        if (info.name == name)
            return info;
    }
    Q_UNREACHABLE();
}

QString lowerName(Name name)
{
    return QString::fromLatin1(infoOf(name).text).toLower();
}

QString truncatedMessage(const QString& where, const QString& kept)
{
    return QStringLiteral("String or binary data would be truncated in %1. Truncated value: '%2'.")
        .arg(where, kept);
}

bool isIntegerValue(const QVariant& value)
{
    return value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int
        || value.typeId() == QMetaType::Bool;
}

bool isNumberValue(const QVariant& value)
{
    return isIntegerValue(value) || value.typeId() == QMetaType::Double;
}

QString valueText(const QVariant& value)
{
    return value.typeId() == QMetaType::QByteArray ? QString::fromUtf8(value.toByteArray())
                                                   : value.toString();
}

} // namespace

ColumnType ColumnType::declare(const QString& typeName, const QList<qint64>& arguments)
{
    const TypeInfo* info = findType(typeName);
    if (!info)
        throw EDatabaseError(
            QStringLiteral("Column, parameter, or variable: Cannot find data type %1.").arg(typeName));
    if (arguments.size() > info->arguments)
        throw EDatabaseError(QStringLiteral("Incorrect syntax near '%1'.").arg(typeName));
    if ((info->name == Name::DateTime2 || info->name == Name::Time) && !arguments.isEmpty()) {
        // The number is the precision of the fraction of a second, not a length.
        if (arguments[0] < 0 || arguments[0] > 7)
            throw EDatabaseError(QStringLiteral("Specified scale %1 is invalid.").arg(arguments[0]));
        return ColumnType(info->name, info->defaultLength, arguments[0]);
    }
    qint64 length = arguments.isEmpty() ? info->defaultLength : arguments[0];
    const qint64 scale = arguments.size() > 1 ? arguments[1] : info->defaultScale;
    if (!arguments.isEmpty() && arguments[0] == max && !info->allowsMax)
        throw EDatabaseError(QStringLiteral("Incorrect syntax near 'MAX'."));
    if (length != max && (length < 1 || (info->maximum && length > info->maximum)))
        throw EDatabaseError(
            QStringLiteral(
                "The size (%1) given to the type '%2' exceeds the maximum allowed for any data type (%3).")
                .arg(QString::number(length), typeName.toLower(), QString::number(info->maximum)));
    if (scale < 0 || (arguments.size() > 1 && scale > length))
        throw EDatabaseError(QStringLiteral("The scale (%1) for column must be within the range 0 to %2.")
                                 .arg(scale)
                                 .arg(length));
    if (info->name == Name::Float && length <= 24)
        return ColumnType(Name::Real, 24, 0);
    if (info->name == Name::Float)
        length = 53;
    return ColumnType(info->name, length, scale);
}

std::optional<ColumnType> ColumnType::fromDeclared(const QString& declared)
{
    const qsizetype open = declared.indexOf(u'(');
    const QString name = (open < 0 ? declared : declared.left(open)).trimmed();
    const TypeInfo* info = findType(name);
    if (!info)
        return std::nullopt;
    QList<qint64> arguments;
    if (open >= 0) {
        const qsizetype close = declared.indexOf(u')', open);
        if (close < 0)
            return std::nullopt;
        for (const QString& part : declared.mid(open + 1, close - open - 1).split(u',')) {
            bool ok = false;
            arguments.append(part.trimmed().toLongLong(&ok));
            if (!ok)
                return std::nullopt;
        }
    }
    if (arguments.size() > info->arguments)
        return std::nullopt;
    const qint64 length = arguments.isEmpty() ? info->defaultLength : arguments[0];
    const qint64 scale = arguments.size() > 1 ? arguments[1] : info->defaultScale;
    return ColumnType(info->name, length, scale);
}

ColumnType ColumnType::fromCode(int code, qint64 length, qint64 scale)
{
    return ColumnType(static_cast<Name>(code), length, scale);
}

QString ColumnType::typeText() const
{
    return QString::fromLatin1(infoOf(name_).text);
}

QString ColumnType::declared() const
{
    switch (name_) {
    case Name::Char:
    case Name::VarChar:
    case Name::NChar:
    case Name::NVarChar:
    case Name::Binary:
    case Name::VarBinary:
        return QStringLiteral("%1(%2)").arg(typeText()).arg(length_);
    case Name::SysName:
        return QStringLiteral("NVARCHAR(128)");
    case Name::Decimal:
    case Name::Numeric:
        return QStringLiteral("%1(%2,%3)").arg(typeText()).arg(length_).arg(scale_);
    default:
        return typeText();
    }
}

bool ColumnType::isText() const
{
    switch (name_) {
    case Name::Char:
    case Name::VarChar:
    case Name::NChar:
    case Name::NVarChar:
    case Name::Text:
    case Name::NText:
    case Name::SysName:
        return true;
    default:
        return false;
    }
}

bool ColumnType::isInteger() const
{
    return name_ == Name::TinyInt || name_ == Name::SmallInt || name_ == Name::Int || name_ == Name::BigInt;
}

qint64 ColumnType::precision() const
{
    switch (name_) {
    case Name::Text:
    case Name::Image:
        return 2147483647;
    case Name::NText:
        return 1073741823;
    default:
        return length_;
    }
}

std::optional<qint64> ColumnType::scale() const
{
    switch (name_) {
    case Name::Decimal:
    case Name::Numeric:
    case Name::Money:
    case Name::SmallMoney:
    case Name::DateTime:
        return scale_;
    default:
        if (isInteger() || name_ == Name::Bit)
            return 0;
        return std::nullopt;
    }
}

bool ColumnType::needsFitting() const
{
    return !((isText() || name_ == Name::VarBinary || name_ == Name::Image) && length_ == max)
        && name_ != Name::Text && name_ != Name::NText;
}

QVariant ColumnType::fit(const QVariant& value, const QString& where) const
{
    if (value.isNull())
        return value;
    if (isText())
        return fitText(valueText(value), where);
    switch (name_) {
    case Name::Bit: {
        if (isNumberValue(value))
            return qlonglong(value.toDouble() != 0);
        const QString text = valueText(value).trimmed();
        bool numeric = false;
        const double number = text.toDouble(&numeric);
        if (numeric)
            return qlonglong(number != 0);
        if (text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
            return qlonglong(1);
        if (text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
            return qlonglong(0);
        throw EDatabaseError(
            QStringLiteral("Conversion failed when converting the varchar value '%1' to data type bit.")
                .arg(text));
    }
    case Name::TinyInt:
    case Name::SmallInt:
    case Name::Int:
    case Name::BigInt:
        return fitInteger(value);
    case Name::Decimal:
    case Name::Numeric:
    case Name::Money:
    case Name::SmallMoney:
    case Name::Float:
    case Name::Real: {
        bool ok = isNumberValue(value);
        double number = ok ? value.toDouble() : valueText(value).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(number))
            throw EDatabaseError(
                QStringLiteral("Error converting data type varchar to %1.")
                    .arg(name_ == Name::Float || name_ == Name::Real ? lowerName(name_)
                                                                     : QStringLiteral("numeric")));
        if (scale().has_value()) {
            const double factor = std::pow(10.0, double(*scale()));
            number = std::round(number * factor) / factor;
            if (*scale() == 0 && std::abs(number) < 9.2e18)
                return qlonglong(number);
        }
        return number;
    }
    case Name::DateTime:
    case Name::SmallDateTime:
    case Name::Date:
    case Name::DateTime2:
    case Name::Time:
        return fitDate(value);
    case Name::UniqueIdentifier: {
        const QString text = valueText(value).trimmed();
        const QUuid uuid = QUuid::fromString(text.startsWith(u'{') ? text : u'{' + text + u'}');
        if (uuid.isNull() && text.count(u'0') != 32)
            throw EDatabaseError(QStringLiteral(
                "Conversion failed when converting from a character string to uniqueidentifier."));
        return uuid.toString(QUuid::WithoutBraces).toUpper();
    }
    case Name::Binary:
    case Name::VarBinary:
    case Name::Image: {
        QByteArray bytes
            = value.typeId() == QMetaType::QByteArray ? value.toByteArray() : valueText(value).toUtf8();
        if (length_ != max && bytes.size() > length_)
            throw EDatabaseError(truncatedMessage(
                where, QStringLiteral("0x") + QString::fromLatin1(bytes.left(length_).toHex())));
        if (name_ == Name::Binary && bytes.size() < length_)
            bytes.append(QByteArray(length_ - bytes.size(), '\0'));
        return bytes;
    }
    default:
        return value;
    }
}

QVariant ColumnType::fitText(const QString& text, const QString& where) const
{
    if (length_ == max || name_ == Name::Text || name_ == Name::NText)
        return text;
    QString fitted = text;
    if (fitted.size() > length_) {
        // Blanks beyond the length go quietly, as on the server; anything else is an error.
        for (qsizetype i = length_; i < fitted.size(); ++i) {
            if (fitted[i] != u' ')
                throw EDatabaseError(truncatedMessage(where, fitted.left(length_)));
        }
        fitted.truncate(length_);
    }
    if ((name_ == Name::Char || name_ == Name::NChar) && fitted.size() < length_)
        fitted = fitted.leftJustified(length_, u' ');
    return fitted;
}

QVariant ColumnType::fitInteger(const QVariant& value) const
{
    qint64 lowest = std::numeric_limits<qint64>::min();
    qint64 highest = std::numeric_limits<qint64>::max();
    if (name_ == Name::TinyInt) {
        lowest = 0;
        highest = 255;
    } else if (name_ == Name::SmallInt) {
        lowest = -32768;
        highest = 32767;
    } else if (name_ == Name::Int) {
        lowest = std::numeric_limits<qint32>::min();
        highest = std::numeric_limits<qint32>::max();
    }
    const QString overflow
        = QStringLiteral("Arithmetic overflow error converting expression to data type %1.")
              .arg(lowerName(name_));
    qint64 number = 0;
    if (isIntegerValue(value)) {
        number = value.toLongLong();
    } else if (value.typeId() == QMetaType::Double) {
        const double real = std::trunc(value.toDouble());
        if (!(real >= -9.2e18 && real <= 9.2e18))
            throw EDatabaseError(overflow);
        number = qint64(real);
    } else {
        const QString text = valueText(value).trimmed();
        bool ok = false;
        number = text.toLongLong(&ok);
        if (!ok)
            throw EDatabaseError(
                QStringLiteral("Conversion failed when converting the varchar value '%1' to data type %2.")
                    .arg(text, lowerName(name_)));
    }
    if (number < lowest || number > highest)
        throw EDatabaseError(overflow);
    return qlonglong(number);
}

QVariant ColumnType::fitDate(const QVariant& value) const
{
    std::optional<QDateTime> parsed;
    if (isNumberValue(value)) {
        const double number = value.toDouble();
        if (number >= 10000101 && number <= 99991231 && number == std::floor(number)) {
            // A yyyymmdd text that SQLite took for a number on its way into the column.
            parsed = QDateTime(
                QDate(int(number) / 10000, int(number) / 100 % 100, int(number) % 100), QTime(0, 0), Qt::UTC);
        } else {
            // Numbers count days from 1900-01-01, as on the server.
            const QDateTime origin(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC);
            parsed = origin.addMSecs(qint64(std::llround(number * 86400000.0)));
        }
    } else {
        parsed = parseDateTime(valueText(value));
    }
    const QString typeName = lowerName(name_);
    if (!parsed || !parsed->isValid())
        throw EDatabaseError(
            QStringLiteral("Conversion failed when converting date and/or time from character string."));
    QDate lowest(1, 1, 1);
    QDate highest(9999, 12, 31);
    if (name_ == Name::DateTime) {
        lowest = QDate(1753, 1, 1);
    } else if (name_ == Name::SmallDateTime) {
        lowest = QDate(1900, 1, 1);
        highest = QDate(2079, 6, 6);
    }
    if (parsed->date() < lowest || parsed->date() > highest)
        throw EDatabaseError(QStringLiteral(
            "The conversion of a varchar data type to a %1 data type resulted in an out-of-range value.")
                                 .arg(typeName));
    switch (name_) {
    case Name::Date:
        return parsed->toString(QStringLiteral("yyyy-MM-dd"));
    case Name::Time:
        return parsed->toString(QStringLiteral("HH:mm:ss.zzz"));
    case Name::SmallDateTime: {
        const QTime time = parsed->time();
        const QDateTime minute(parsed->date(), QTime(time.hour(), time.minute()), Qt::UTC);
        return formatDateTime(time.second() >= 30 ? minute.addSecs(60) : minute);
    }
    default:
        return formatDateTime(*parsed);
    }
}

} // namespace db::tsql
