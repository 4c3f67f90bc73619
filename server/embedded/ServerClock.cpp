#include "embedded/ServerClock.h"

#include <QDateTime>

namespace server {

namespace {
QString format(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}
} // namespace

QString serverNow()
{
    return format(QDateTime::currentDateTime());
}

QString serverTimeAfter(int seconds)
{
    return format(QDateTime::currentDateTime().addSecs(seconds));
}

} // namespace server
