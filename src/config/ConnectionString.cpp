#include "config/ConnectionString.h"

#include <optional>

namespace {

std::optional<QString> nameOf(const QString& item)
{
    const qsizetype equals = item.indexOf(QLatin1Char('='));
    if (equals < 0)
        return {};
    return item.left(equals);
}

qsizetype indexOfName(const QStringList& items, const QString& name)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        const std::optional<QString> itemName = nameOf(items.at(i));
        if (itemName && itemName->compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

QStringList SplitConnectionString(const QString& AConnectionString)
{
    QStringList items = AConnectionString.split(QLatin1Char(';'));
    if (items.size() > 1 && items.last().isEmpty())
        items.removeLast();
    return items;
}

QString JoinConnectionString(const QStringList& AItems)
{
    return AItems.join(QLatin1Char(';'));
}

QString ApplyConnectionStringOverlay(const QString& Original, const QString& Overlay)
{
    QStringList base = SplitConnectionString(Original);
    const QStringList overlay = SplitConnectionString(Overlay);
    for (const QString& item : overlay) {
        const std::optional<QString> name = nameOf(item);
        if (!name)
            continue;
        const QString& first = overlay.at(indexOfName(overlay, *name));
        const QString value = first.mid(first.indexOf(QLatin1Char('=')) + 1);
        const qsizetype existing = indexOfName(base, *name);
        if (value.isEmpty()) {
            if (existing >= 0)
                base.removeAt(existing);
        } else if (existing >= 0) {
            base[existing] = *name + QLatin1Char('=') + value;
        } else {
            base.append(*name + QLatin1Char('=') + value);
        }
    }
    return JoinConnectionString(base);
}
