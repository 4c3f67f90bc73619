// Connection strings as lists of name=value items separated by ";", and the overlay that
// replaces, adds or removes items of a connection string.
#pragma once

#include <QString>
#include <QStringList>

// Cuts at every ";": the text after the last ";" is an item only when it is not empty, an empty
// text is one empty item, and empty items between two ";" stay.
QStringList SplitConnectionString(const QString& AConnectionString);
// The items with ";" between them and nothing at the end.
QString JoinConnectionString(const QStringList& AItems);
// Merges `Overlay` into `Original`. An item's name is its text before the first "=", compared
// without regard to case; an overlay item without "=" changes nothing. For each overlay item, the
// value of the first overlay item of that name applies: an empty value removes the first item of
// that name, another value replaces it in place (spelled as in the overlay) or is appended.
QString ApplyConnectionStringOverlay(const QString& Original, const QString& Overlay);
