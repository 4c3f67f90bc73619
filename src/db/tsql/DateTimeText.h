// Date and time values as text: the forms the server accepts for a date-time column (ISO, the
// numeric month/day/year forms, month names, the workstation's own date and time format), and
// the one form the embedded engine stores, "yyyy-MM-dd HH:mm:ss.zzz", which sorts as it reads.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace db::tsql {

// Empty when the text is no date or time the server would accept. A time alone falls on
// 1900-01-01, as on the server.
std::optional<QDateTime> parseDateTime(const QString& text);

// The stored form of a date and time, "yyyy-MM-dd HH:mm:ss.zzz".
QString formatDateTime(const QDateTime& value);

} // namespace db::tsql
