// A column's T-SQL data type: how it is declared to SQLite, what COLUMNPROPERTY reports for it,
// and how a stored value is made to fit it the way the server does (lengths enforced, fixed-length
// text padded, Booleans and integers checked, dates in one text form).
#pragma once

#include <QString>
#include <QVariant>
#include <optional>

namespace db::tsql {

class ColumnType {
public:
    enum class Name {
        Char,
        VarChar,
        NChar,
        NVarChar,
        Text,
        NText,
        SysName,
        Bit,
        TinyInt,
        SmallInt,
        Int,
        BigInt,
        Decimal,
        Numeric,
        Money,
        SmallMoney,
        Float,
        Real,
        DateTime,
        SmallDateTime,
        Date,
        DateTime2,
        Time,
        UniqueIdentifier,
        Binary,
        VarBinary,
        Image,
    };
    // Length or precision written for MAX.
    static constexpr qint64 max = -1;

    // A type as T-SQL declares it: the type's name and the numbers in its parentheses (MAX given
    // as `max`). Raises EDatabaseError for a type the engine does not know or bad arguments.
    static ColumnType declare(const QString& typeName, const QList<qint64>& arguments);
    // The type back from the declared type SQLite keeps for a column; empty when the text is not
    // one of ours.
    static std::optional<ColumnType> fromDeclared(const QString& declared);

    Name name() const { return name_; }
    // The declared type given to SQLite, e.g. "VARCHAR(30)", "DECIMAL(10,2)", "VARCHAR(-1)" for MAX.
    QString declared() const;
    bool isText() const;
    bool isInteger() const;
    // What COLUMNPROPERTY(..., 'PRECISION') reports: the declared length of text and binary
    // columns (-1 for MAX), the precision of numbers and dates.
    qint64 precision() const;
    std::optional<qint64> scale() const;
    // Whether stored values need converting or checking at all.
    bool needsFitting() const;

    // The value as the column stores it. Raises EDatabaseError with the server's message when the
    // value does not fit; `where` names the column for that message ("table 'T', column 'c'").
    QVariant fit(const QVariant& value, const QString& where) const;

    // Compact form for the fitting function the triggers call: the type's number.
    int code() const { return static_cast<int>(name_); }
    static ColumnType fromCode(int code, qint64 length, qint64 scale);
    qint64 length() const { return length_; }

private:
    ColumnType(Name name, qint64 length, qint64 scale)
        : name_(name)
        , length_(length)
        , scale_(scale)
    {
    }

    QVariant fitText(const QString& text, const QString& where) const;
    QVariant fitInteger(const QVariant& value) const;
    QVariant fitDate(const QVariant& value) const;
    QString typeText() const;

    Name name_;
    qint64 length_; // text and binary length, or numeric precision
    qint64 scale_;
};

} // namespace db::tsql
