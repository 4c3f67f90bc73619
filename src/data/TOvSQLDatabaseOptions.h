// The options of the suite's connection component: no lock time-out is sent to the server, no
// design-time connection is kept, and the client ("Provider") is stored either as a provider
// choice (prSQL) or as a provider name ("SQLOLEDB.1"), and written back in the form it was read.
#pragma once

#include "db/ConnectionOptions.h"
#include "platform/PropertyStream.h"

#include <QString>
#include <optional>

class TOvSQLDatabaseOptions : public db::ConnectionOptions {
public:
    TOvSQLDatabaseOptions();

    // The stored entries of the options, named without the "Options." prefix: the custom entry
    // "Provider", "DefaultLockTimeout" (an identifier holding the number) and
    // "KeepDesignConnected". Raises Exception for an unknown name or a value that does not fit.
    void ReadStored(const platform::StoredProperty& AProperty);
    // The entries that differ from the defaults, and "Provider" under its own rule.
    platform::PropertyStream WriteStored() const;

    // The custom entry "Provider": an identifier is a provider choice by name; a text is a
    // provider name, which the client layer maps to a choice.
    void ReadStoredProvider(const platform::StoredValue& AValue);
    // As text (the provider name of the current choice) when the entry was last read as text,
    // else as the choice's identifier.
    platform::StoredValue WriteStoredProvider() const;
    // The entry is written for any choice but prAuto, and when the provider name of the current
    // choice differs from a text that was read.
    bool IsProviderStored() const;

    // How the provider was stored when last read (none before any read), and its text.
    std::optional<platform::StoredValue::Kind> LoadedProviderValueType() const
    {
        return FLoadedProviderValueType;
    }
    const QString& LoadedProviderText() const { return FLoadedProviderText; }

private:
    std::optional<platform::StoredValue::Kind> FLoadedProviderValueType;
    QString FLoadedProviderText;
};

// "prAuto", "prSQL", "prNativeClient", "prCompact".
QString ProviderIdentifier(db::Provider AProvider);
