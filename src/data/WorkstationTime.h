// Dates and times as text in the workstation's own format, as the lock records show them.
#pragma once

#include <QDateTime>
#include <QString>

// The workstation's short date, a blank and its time with seconds (no time zone), e.g.
// "1/2/24 1:02:03 PM"; the server accepts this text for a date-time column.
QString WorkstationDateTimeText(const QDateTime& AValue);
