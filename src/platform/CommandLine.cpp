#include "platform/CommandLine.h"

namespace platform {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

QStringList splitCommandLine(const QString& parameters)
{
    const QChar quote = QLatin1Char('"');
    const QChar backslash = QLatin1Char('\\');
    const qsizetype end = parameters.size();
    const auto at = [&](qsizetype i) { return i < end ? parameters.at(i) : QChar(); };

    QStringList arguments;
    qsizetype i = 0;
    for (;;) {
        while (i < end && isBlank(parameters.at(i)))
            ++i;
        if (i >= end)
            break;
        QString argument;
        bool inQuotes = false;
        for (;;) {
            bool copy = true;
            qsizetype backslashes = 0;
            while (at(i) == backslash) {
                ++i;
                ++backslashes;
            }
            if (at(i) == quote) {
                if (backslashes % 2 == 0) {
                    if (inQuotes && at(i + 1) == quote)
                        ++i;
                    else {
                        copy = false;
                        inQuotes = !inQuotes;
                    }
                }
                backslashes /= 2;
            }
            argument += QString(backslashes, backslash);
            if (i >= end || (!inQuotes && isBlank(parameters.at(i))))
                break;
            if (copy)
                argument += parameters.at(i);
            ++i;
        }
        arguments << argument;
    }
    return arguments;
}

} // namespace platform
