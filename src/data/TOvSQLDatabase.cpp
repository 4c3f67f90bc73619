#include "data/TOvSQLDatabase.h"

#include "config/TOvCustomConfigInfo.h"
#include "platform/Exception.h"
#include "toolkit/Components.h"

namespace {

const QString OptionsPrefix = QStringLiteral("Options.");

} // namespace

TOvSQLDatabase::TOvSQLDatabase(QObject* AOwner)
    : db::Connection(AOwner)
    , FConfigInfoReference([this](QObject* component) {
        auto* configInfo = qobject_cast<TOvCustomConfigInfo*>(component);
        if (!configInfo)
            throw Exception(QStringLiteral("Invalid property value: ") + component->objectName());
        SetOvConfigInfo(configInfo);
    })
{
    // Made here, where the options factory is this class's own.
    FOptions = static_cast<TOvSQLDatabaseOptions*>(&options());
    ClearConnectString();
    SetOvConfigInfo(nullptr);
    if (isDesigning() && AOwner) {
        for (QObject* component : toolkit::ownedComponents(AOwner)) {
            if (auto* configInfo = qobject_cast<TOvCustomConfigInfo*>(component)) {
                SetOvConfigInfo(configInfo);
                break;
            }
        }
    }
}

void TOvSQLDatabase::SetProgramName(const QString& Value)
{
    const QString oldName = std::exchange(FProgramName, Value);
    if (!FProgramName.isEmpty())
        RefreshConnectString();
    else if (!oldName.isEmpty())
        ClearConnectString();
}

void TOvSQLDatabase::SetOvConfigInfo(TOvCustomConfigInfo* Value)
{
    if (Value != FOvConfigInfo) {
        disconnect(FRemovalNotice);
        if (Value)
            FRemovalNotice = connect(Value, &QObject::destroyed, this, [this] { ConfigInfoDestroyed(); });
    }
    FOvConfigInfo = Value;
    if (Value) {
        if (!FProgramName.isEmpty())
            RefreshConnectString();
    } else if (!FProgramName.isEmpty()) {
        ClearConnectString();
    }
}

void TOvSQLDatabase::ConfigInfoDestroyed()
{
    // Outside design mode the connection keeps the connection string it drew; only the
    // reference lapses, so nothing ever reaches a destroyed component.
    if (isDesigning())
        SetOvConfigInfo(nullptr);
}

void TOvSQLDatabase::RefreshConnectString()
{
    if (!FOvConfigInfo)
        return;
    setConnectionString(FOvConfigInfo->GetConnectString(FProgramName));
    setLoginPrompt(false);
}

void TOvSQLDatabase::ClearConnectString()
{
    setConnectionString(QString());
    setLoginPrompt(false);
}

void TOvSQLDatabase::connectStep()
{
    RefreshConnectString();
    db::Connection::connectStep();
}

std::unique_ptr<db::ConnectionOptions> TOvSQLDatabase::createOptions()
{
    return std::make_unique<TOvSQLDatabaseOptions>();
}

QString TOvSQLDatabase::HelpFilePath() const
{
    return FOvConfigInfo ? FOvConfigInfo->GetHelpPath(FProgramName) : QString();
}

QString TOvSQLDatabase::LogFilePath() const
{
    return FOvConfigInfo ? FOvConfigInfo->GetLogPath(FProgramName) : QString();
}

TOvMSQuery* TOvSQLDatabase::createDataSet(QObject* AOwner)
{
    auto* query = new TOvMSQuery(AOwner);
    if (isDesigning())
        query->setDesigning(true);
    query->setConnection(this);
    return query;
}

void TOvSQLDatabase::Loaded()
{
    db::Connection::Loaded();
    FConfigInfoReference.Resolve(*this);
}

void TOvSQLDatabase::readProperty(const platform::StoredProperty& property)
{
    if (property.name.startsWith(OptionsPrefix, Qt::CaseInsensitive))
        Options().ReadStored({ property.name.mid(OptionsPrefix.size()), property.value });
    else if (property.name.compare(QLatin1String("OvConfigInfo"), Qt::CaseInsensitive) == 0)
        FConfigInfoReference.Read(*this, property.value);
    else
        db::Connection::readProperty(property);
}

platform::PropertyStream TOvSQLDatabase::writeProperties() const
{
    platform::PropertyStream properties = db::Connection::writeProperties();
    if (const auto configInfo = TStoredReference::Write(FOvConfigInfo))
        properties.append({ QStringLiteral("OvConfigInfo"), *configInfo });
    for (const platform::StoredProperty& entry : FOptions->WriteStored())
        properties.append({ OptionsPrefix + entry.name, entry.value });
    return properties;
}
