// Values written into SQL text instead of being passed as parameters.
#pragma once

#include <QString>

// The value in single quotes with every single quote inside it doubled, so no value can end the
// literal early.
QString QuotedSQLLiteral(const QString& AValue);
