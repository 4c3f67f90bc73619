// The two lookups every access level rests on: the PerNo of a login name and the level a PerNo
// holds for a suite, module and section. The plain helper asks the server each time; the caching
// helper keeps every answer for the rest of the program run.
#pragma once

#include <QHash>
#include <QString>
#include <memory>

namespace db {
class Connection;
}

class TUserAccessHelper {
public:
    // Uses, but does not own, the connection to Users and the one to AccessV4.
    TUserAccessHelper(db::Connection* AEmpMastConnection, db::Connection* AUserAccessConnection);
    virtual ~TUserAccessHelper() = default;
    TUserAccessHelper(const TUserAccessHelper&) = delete;
    TUserAccessHelper& operator=(const TUserAccessHelper&) = delete;

    // The class reference's constructor: a helper of this class.
    static std::unique_ptr<TUserAccessHelper> Create(
        db::Connection* AEmpMastConnection, db::Connection* AUserAccessConnection);

    db::Connection* EmpMastConnection() const { return FEmpMastConnection; }
    db::Connection* UserAccessConnection() const { return FUserAccessConnection; }

    // The arguments come trimmed and upper-cased from the caller. The level is answered trimmed
    // and upper-cased, "XX" when there is none; an empty PerNo asks the server nothing.
    virtual QString GetAccessLevelByPerNo(
        const QString& APerNo, const QString& ASuite, const QString& AModule, const QString& ASection);
    // The PerNo trimmed and upper-cased, empty when there is none; an empty name asks nothing.
    virtual QString GetLoginPerNo(const QString& ALoginName);

private:
    db::Connection* FEmpMastConnection;
    db::Connection* FUserAccessConnection;
};

// Keys compare exactly; the caller's trimming and upper-casing is what lets differently written
// names share an entry. A user who is not found is asked for again at every call, since the row
// may be added while the program runs; a level of "XX" is kept like any other.
class TUserAccessCachingHelper : public TUserAccessHelper {
public:
    using TUserAccessHelper::TUserAccessHelper;

    static std::unique_ptr<TUserAccessHelper> Create(
        db::Connection* AEmpMastConnection, db::Connection* AUserAccessConnection);

    QString GetAccessLevelByPerNo(const QString& APerNo, const QString& ASuite, const QString& AModule,
        const QString& ASection) override;
    QString GetLoginPerNo(const QString& ALoginName) override;

private:
    QHash<QString, QString> FUserNamePerNoCache;
    QHash<QString, QString> FPerNoAccessLevelCache;
};

// A class reference: constructs a helper of the class it stands for (TUserAccessHelper::Create or
// TUserAccessCachingHelper::Create).
using TUserAccessHelperClass = std::unique_ptr<TUserAccessHelper> (*)(
    db::Connection* AEmpMastConnection, db::Connection* AUserAccessConnection);
