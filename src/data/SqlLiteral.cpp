#include "data/SqlLiteral.h"

QString QuotedSQLLiteral(const QString& AValue)
{
    QString doubled = AValue;
    doubled.replace(u'\'', QLatin1String("''"));
    return u'\'' + doubled + u'\'';
}
