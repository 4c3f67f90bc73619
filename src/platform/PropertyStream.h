// The stored description of a component's properties: names with values in the order they are
// written and read back. A value is an identifier (True, False, an enumeration's name) or a text.
#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace platform {

class StoredValue {
public:
    enum class Kind { Identifier, Text };

    static StoredValue identifier(QString name) { return { Kind::Identifier, std::move(name) }; }
    static StoredValue text(QString text) { return { Kind::Text, std::move(text) }; }
    static StoredValue boolean(bool value)
    {
        return identifier(value ? QStringLiteral("True") : QStringLiteral("False"));
    }

    Kind kind() const { return kind_; }
    bool isIdentifier() const { return kind_ == Kind::Identifier; }
    const QString& value() const { return value_; }
    // The identifiers True and False, in any letter case; nothing for anything else.
    std::optional<bool> toBool() const;

    bool operator==(const StoredValue&) const = default;

private:
    StoredValue(Kind kind, QString value)
        : kind_(kind)
        , value_(std::move(value))
    {
    }

    Kind kind_;
    QString value_;
};

struct StoredProperty {
    QString name;
    StoredValue value;

    bool operator==(const StoredProperty&) const = default;
};

using PropertyStream = QList<StoredProperty>;

} // namespace platform
