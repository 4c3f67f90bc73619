// Conversions of a stored value (a QVariant, null for SQL NULL) into the forms fields and
// parameters are read as. A value that does not convert raises EDatabaseError.
#pragma once

#include "db/DataTypes.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace db::values {

// Null gives empty text; date-times give "yyyy-MM-dd hh:mm:ss.zzz"; Booleans "True"/"False".
QString toText(const QVariant& value);
// Null gives 0; text must be a whole number.
qint64 toInteger(const QVariant& value);
// Null gives false; numbers are true when not 0; text may be "True"/"False" or a number.
bool toBoolean(const QVariant& value);
// Null gives 0.
double toFloat(const QVariant& value);
// Null gives an invalid QDateTime; text is read in ISO form with a blank or "T" before the time.
QDateTime toDateTime(const QVariant& value);

// The value converted to the given type (unchanged for Unknown or null).
QVariant convert(const QVariant& value, FieldType type);

} // namespace db::values
