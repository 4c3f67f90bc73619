#include "access/UserAccessHelper.h"

#include "data/DataSetHelpers.h"

namespace {

const QString NoAccess = QStringLiteral("XX");
// Joins the parts of a level-cache key; no part of a key can hold it.
const QChar KeySeparator(0x001C);

} // namespace

TUserAccessHelper::TUserAccessHelper(
    db::Connection* AEmpMastConnection, db::Connection* AUserAccessConnection)
    : FEmpMastConnection(AEmpMastConnection)
    , FUserAccessConnection(AUserAccessConnection)
{
}

std::unique_ptr<TUserAccessHelper> TUserAccessHelper::Create(
    db::Connection* AEmpMastConnection, db::Connection* AUserAccessConnection)
{
    return std::make_unique<TUserAccessHelper>(AEmpMastConnection, AUserAccessConnection);
}

QString TUserAccessHelper::GetAccessLevelByPerNo(
    const QString& APerNo, const QString& ASuite, const QString& AModule, const QString& ASection)
{
    if (APerNo.isEmpty())
        return NoAccess;
    const QString Level = LookupValue(*FUserAccessConnection,
        QStringLiteral("SELECT TOP 1 [Level] FROM AccessV4 WHERE PerNo = :PerNo AND Suite = :Suite AND "
                       "Module = :Module AND Section = :Section"),
        { APerNo, ASuite, AModule, ASection })
                              .toString()
                              .trimmed()
                              .toUpper();
    return Level.isEmpty() ? NoAccess : Level;
}

QString TUserAccessHelper::GetLoginPerNo(const QString& ALoginName)
{
    if (ALoginName.isEmpty())
        return {};
    return LookupValue(*FEmpMastConnection,
        QStringLiteral("SELECT TOP 1 PerNo FROM dbo.Users WHERE UserName = :UserName"), { ALoginName })
        .toString()
        .trimmed()
        .toUpper();
}

std::unique_ptr<TUserAccessHelper> TUserAccessCachingHelper::Create(
    db::Connection* AEmpMastConnection, db::Connection* AUserAccessConnection)
{
    return std::make_unique<TUserAccessCachingHelper>(AEmpMastConnection, AUserAccessConnection);
}

QString TUserAccessCachingHelper::GetAccessLevelByPerNo(
    const QString& APerNo, const QString& ASuite, const QString& AModule, const QString& ASection)
{
    const QString Key = APerNo + KeySeparator + ASuite + KeySeparator + AModule + KeySeparator + ASection;
    if (const auto Found = FPerNoAccessLevelCache.constFind(Key); Found != FPerNoAccessLevelCache.cend())
        return *Found;
    const QString Level = TUserAccessHelper::GetAccessLevelByPerNo(APerNo, ASuite, AModule, ASection);
    FPerNoAccessLevelCache.insert(Key, Level);
    return Level;
}

QString TUserAccessCachingHelper::GetLoginPerNo(const QString& ALoginName)
{
    if (const auto Found = FUserNamePerNoCache.constFind(ALoginName); Found != FUserNamePerNoCache.cend())
        return *Found;
    const QString PerNo = TUserAccessHelper::GetLoginPerNo(ALoginName);
    if (!PerNo.isEmpty())
        FUserNamePerNoCache.insert(ALoginName, PerNo);
    return PerNo;
}
