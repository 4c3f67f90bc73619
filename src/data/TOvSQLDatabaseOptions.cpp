#include "data/TOvSQLDatabaseOptions.h"

#include "platform/Exception.h"

#include <array>
#include <utility>

namespace {

using platform::StoredValue;

constexpr std::array<std::pair<db::Provider, const char*>, 4> ProviderIdentifiers { {
    { db::Provider::Auto, "prAuto" },
    { db::Provider::Sql, "prSQL" },
    { db::Provider::NativeClient, "prNativeClient" },
    { db::Provider::Compact, "prCompact" },
} };

constexpr int DefaultLockTimeoutValue = -1;

[[noreturn]] void invalidValue(const QString& name)
{
    throw Exception(QStringLiteral("Invalid property value: ") + name);
}

bool isNamed(const platform::StoredProperty& property, const char* name)
{
    return property.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

} // namespace

QString ProviderIdentifier(db::Provider AProvider)
{
    for (const auto& [provider, identifier] : ProviderIdentifiers) {
        if (provider == AProvider)
            return QLatin1String(identifier);
    }
    return {};
}

TOvSQLDatabaseOptions::TOvSQLDatabaseOptions()
{
    setKeepDesignConnected(false);
    setDefaultLockTimeout(DefaultLockTimeoutValue);
}

void TOvSQLDatabaseOptions::ReadStoredProvider(const StoredValue& AValue)
{
    FLoadedProviderValueType = AValue.kind();
    FLoadedProviderText = AValue.value();
    if (!AValue.isIdentifier()) {
        setProvider(db::providerFromName(AValue.value()));
        return;
    }
    for (const auto& [provider, identifier] : ProviderIdentifiers) {
        if (AValue.value().compare(QLatin1String(identifier), Qt::CaseInsensitive) == 0) {
            setProvider(provider);
            return;
        }
    }
    invalidValue(QStringLiteral("Provider"));
}

bool TOvSQLDatabaseOptions::IsProviderStored() const
{
    const bool readAsText = FLoadedProviderValueType == StoredValue::Kind::Text;
    return provider() != db::Provider::Auto
        || (readAsText && db::providerName(provider()) != FLoadedProviderText);
}

StoredValue TOvSQLDatabaseOptions::WriteStoredProvider() const
{
    if (FLoadedProviderValueType == StoredValue::Kind::Text)
        return StoredValue::text(db::providerName(provider()));
    return StoredValue::identifier(ProviderIdentifier(provider()));
}

void TOvSQLDatabaseOptions::ReadStored(const platform::StoredProperty& AProperty)
{
    if (isNamed(AProperty, "Provider")) {
        ReadStoredProvider(AProperty.value);
    } else if (isNamed(AProperty, "DefaultLockTimeout")) {
        bool ok = false;
        const int milliseconds = AProperty.value.value().toInt(&ok);
        if (!ok || !AProperty.value.isIdentifier())
            invalidValue(AProperty.name);
        setDefaultLockTimeout(milliseconds);
    } else if (isNamed(AProperty, "KeepDesignConnected")) {
        const std::optional<bool> keep = AProperty.value.toBool();
        if (!keep)
            invalidValue(AProperty.name);
        setKeepDesignConnected(*keep);
    } else {
        throw Exception(QStringLiteral("Property ") + AProperty.name + QStringLiteral(" does not exist"));
    }
}

platform::PropertyStream TOvSQLDatabaseOptions::WriteStored() const
{
    platform::PropertyStream properties;
    if (IsProviderStored())
        properties.append({ QStringLiteral("Provider"), WriteStoredProvider() });
    if (defaultLockTimeout() != DefaultLockTimeoutValue)
        properties.append({ QStringLiteral("DefaultLockTimeout"),
            StoredValue::identifier(QString::number(defaultLockTimeout())) });
    if (keepDesignConnected())
        properties.append({ QStringLiteral("KeepDesignConnected"), StoredValue::boolean(true) });
    return properties;
}
