#include "db/ConnectionString.h"

namespace db {
namespace {

// Reads one value starting at `pos` (blanks before it skipped) up to the next ";" outside quotes.
QString readValue(const QString& text, qsizetype& pos)
{
    while (pos < text.size() && text[pos].isSpace())
        ++pos;
    if (pos < text.size() && (text[pos] == u'"' || text[pos] == u'\'')) {
        const QChar quote = text[pos++];
        QString value;
        while (pos < text.size()) {
            if (text[pos] == quote) {
                if (pos + 1 < text.size() && text[pos + 1] == quote) {
                    value += quote;
                    pos += 2;
                    continue;
                }
                ++pos;
                break;
            }
            value += text[pos++];
        }
        // Anything between the closing quote and the next ";" is ignored.
        while (pos < text.size() && text[pos] != u';')
            ++pos;
        return value;
    }
    const qsizetype end = text.indexOf(u';', pos);
    const qsizetype stop = end < 0 ? text.size() : end;
    const QString value = text.mid(pos, stop - pos).trimmed();
    pos = stop;
    return value;
}

bool needsQuotes(const QString& value)
{
    return value.contains(u';') || value.contains(u'"') || value.contains(u'\'')
        || (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
}

} // namespace

ConnectionString ConnectionString::parse(const QString& text)
{
    ConnectionString result;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype equals = text.indexOf(u'=', pos);
        const qsizetype semicolon = text.indexOf(u';', pos);
        if (equals < 0 || (semicolon >= 0 && semicolon < equals)) {
            const qsizetype stop = semicolon < 0 ? text.size() : semicolon;
            const QString name = text.mid(pos, stop - pos).trimmed();
            if (!name.isEmpty())
                result.items_.append({ name, QString() });
            pos = stop + 1;
            continue;
        }
        const QString name = text.mid(pos, equals - pos).trimmed();
        pos = equals + 1;
        const QString value = readValue(text, pos);
        if (!name.isEmpty())
            result.items_.append({ name, value });
        ++pos;
    }
    return result;
}

bool ConnectionString::contains(const QString& name) const
{
    for (const Item& item : items_) {
        if (item.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString ConnectionString::value(const QString& name) const
{
    for (const Item& item : items_) {
        if (item.name.compare(name, Qt::CaseInsensitive) == 0)
            return item.value;
    }
    return {};
}

void ConnectionString::setValue(const QString& name, const QString& value)
{
    for (Item& item : items_) {
        if (item.name.compare(name, Qt::CaseInsensitive) == 0) {
            item.value = value;
            return;
        }
    }
    items_.append({ name, value });
}

void ConnectionString::remove(const QString& name)
{
    items_.removeIf([&](const Item& item) { return item.name.compare(name, Qt::CaseInsensitive) == 0; });
}

QString ConnectionString::toString() const
{
    QStringList parts;
    for (const Item& item : items_) {
        QString value = item.value;
        if (needsQuotes(value))
            value = u'"' + value.replace(u'"', QLatin1String("\"\"")) + u'"';
        parts.append(item.name + u'=' + value);
    }
    return parts.join(u';');
}

} // namespace db
