// The access data module: the program's one point of contact with the user, employee, access-level
// and agency data on the server. It holds the three connections, their settings component, the
// queries and stored-procedure calls, the login state and the user-access helper.
#pragma once

#include "access/PasswordChecks.h"
#include "access/UserAccessHelper.h"
#include "platform/VersionRecord.h"
#include "toolkit/DataModule.h"
#include "toolkit/Event.h"

#include <QList>
#include <QString>
#include <memory>
#include <utility>

class TOvConfigInfo;
class TOvSQLDatabase;
class TOvMSQuery;
class TOvMSStoredProc;

class TdtmAccess : public toolkit::DataModule, public TPasswordChecks {
    Q_OBJECT
    Q_PROPERTY(QString LibPath READ LibPath)

public:
    // The constructors build the module and its components (the settings component finds and
    // reads the configuration file then; its failure leaves the constructor). The creation
    // handler DataModuleCreate runs afterwards, in afterConstruction(), as the application's
    // createForm does; Create() below does both.
    explicit TdtmAccess(QObject* AOwner);
    // The connections log in with the SQL login of section "SQL" of this file (or the built-in
    // one) instead of the connection strings' own credentials.
    TdtmAccess(QObject* AOwner, const QString& AFilename);
    // The overlay is merged into every connection string; with RaiseProgramNameSetException
    // start-up refuses connections that already carry a program name.
    TdtmAccess(QObject* AOwner, const QString& ConnectionStringOverlay, bool RaiseProgramNameSetException);
    // Runs DataModuleDestroy (which logs the current session out) before the components go.
    ~TdtmAccess() override;

    // Constructs and starts a module with any of the constructors' arguments.
    template <typename... Args> static TdtmAccess* Create(QObject* AOwner, Args&&... AArgs)
    {
        auto* Module = new TdtmAccess(AOwner, std::forward<Args>(AArgs)...);
        Module->afterConstruction();
        return Module;
    }

    // Components, created with the module.
    TOvConfigInfo* OvConfigInfo = nullptr;
    TOvSQLDatabase* dbUserAccess = nullptr;
    TOvSQLDatabase* dbEmpMast = nullptr;
    TOvSQLDatabase* dbCFG = nullptr;
    TOvMSQuery* qryAccessV4_SelectAll = nullptr;
    TOvMSQuery* sqlUsers_SelectAll = nullptr;
    TOvMSQuery* sqlEmpMast_Select = nullptr;
    TOvMSQuery* qryFindEmployeeByUserName = nullptr;
    TOvMSQuery* qryFindUserByWindowsUserName = nullptr;
    TOvMSQuery* qryModules = nullptr;
    TOvMSQuery* qryMaxFieldLength = nullptr;
    TOvMSQuery* qryCfgAgncy = nullptr;
    TOvMSQuery* qryCheckPassword = nullptr;
    TOvMSQuery* qryUpdatePassword = nullptr;
    TOvMSStoredProc* ovsp_CheckPasswordStrength = nullptr;
    TOvMSStoredProc* ovsp_Login = nullptr;
    TOvMSStoredProc* ovsp_Logout = nullptr;
    TOvMSStoredProc* ovsp_WriteLoginHistory = nullptr;
    // Reads the version record of the running program (FilePath is set at start-up).
    platform::VersionRecord RzVersionInfo;

    // Set at start-up; nothing consults it.
    bool xbRegister = false;

    void DataModuleCreate(QObject* Sender);
    void DataModuleDestroy(QObject* Sender);

    // Fired, in the order added, after each successful login, with the module as sender. The
    // same event added twice runs twice.
    void AddAfterLoginEvent(const toolkit::NotifyEvent& AAfterLoginEvent);

    // Login and logout.
    // The name of the user who logged in; empty when the login was cancelled, refused to the
    // end, or failed (a failure goes to the crash reporter's standard notification).
    QString Login(const QString& ADialogCaption, bool APrimaryLogin);
    // Ends the server session of the current primary login (if any) and forgets the user. A
    // server error passes on before anything is forgotten.
    void Logout();
    // Makes the named user the logged-in user without a password.
    void SetUserName(const QString& ACommandLineLoginName, bool APrimaryLogin);
    // The account name of the running process, at most 30 characters.
    QString GetWindowsUserName() const;
    // The running program's file name (no folder) and its FileVersion, as the server records them.
    QString ModuleName() const;
    QString ModuleVersion() const;

    // Password checks and update.
    bool CheckUserExists(const QString& sLoginName) override;
    bool CheckUserPassWord(const QString& sLoginName, const QString& sPassWord) override;
    bool CheckPasswordStrength(const QString& LoginName, const QString& NewPassword, QString& ErrorMessage);
    bool UpdateUserPassword(
        const QString& LoginName, const QString& NewPassword, QString& ErrorMessage) override;

    // Access levels: "XX" when none; levels come trimmed and in upper case.
    QString GetAccessLevel(
        const QString& ALoginName, const QString& ASuite, const QString& AModule, const QString& ASection);
    QString GetAccessLevelByPerNo(
        const QString& APerNo, const QString& ASuite, const QString& AModule, const QString& ASection);
    // "LA" for another agency's records when agency checks are on and the user holds a level.
    QString GetAccessLevelByAgency(const QString& sLoginName, const QString& sSuite, const QString& sModule,
        const QString& sSection, const QString& sAgency);
    // The level for the agency that begins the report number; the plain level without one.
    QString GetAccessLevelByReportNumber(const QString& sLoginName, const QString& sSuite,
        const QString& sModule, const QString& sSection, const QString& sReportNumber);
    QString GetLoginPERNO(const QString& ALoginName);

    // User and employee details; empty when the user or the employee is not found.
    QString GetLoginOFFNAME(const QString& sLoginName);
    QString GetLoginOFFRANK(const QString& sLoginName);
    QString GetLoginRank(const QString& sLoginName);
    QString GetLoginSSN(const QString& sLoginName);
    QString GetUserUnit(const QString& sLoginName);
    // EMPID "/" BADGE_NUMBER.
    QString GetLoginOFFBADGE(const QString& sLoginName);
    // "LNAME, FNAME MNAME" or "FNAME MNAME LNAME" (the middle name only when there is one).
    QString GetUserLongName(const QString& sLoginName, bool bLastNameFirst);
    QString GetLoginName(const QString& sPerno);
    QString GetEmployeeNameByPerNo(const QString& APerNo);

    // Agencies.
    QString GetUserPrimaryAgency(const QString& sUserName);
    // Empty when none is marked primary, and on any error.
    QString GetPrimaryAgency();
    // Empty when not found, and on any error.
    QString GetAgencyNameFromAbrev(const QString& sAgencyAbrev);
    QString GetPrimaryAgencyState(const QString& sAgencyAbbrev);

    // The access tables.
    // Lists a level in the catalogue unless it is there already.
    void AddAccessLevel(const QString& sSuite, const QString& sModule, const QString& sSection,
        const QString& sLevel, const QString& sModuleDesc, const QString& sSectionDesc,
        const QString& sLevelDesc);
    // Removes the level from the catalogue and from every user who holds it.
    void DeleteAccessLevel(
        const QString& sSuite, const QString& sModule, const QString& sSection, const QString& sLevel);
    // Gives the employee the level for the suite, module and section, replacing the one held.
    void AddUserAccess(const QString& sSuite, const QString& sModule, const QString& sSection,
        const QString& sLevel, const QString& sPerno);

    // Fills the crash report's custom fields for the logged-in user.
    void GetCustomFieldValuePairs();

    // Properties.
    const QString& UserName() const { return FUserName; }
    const QString& xsUserName() const { return FUserName; }
    const QString& Password() const { return FPassword; }
    // Looked up on first read after each logout; an empty answer is asked for again.
    QString Telephone();
    bool CanViewJuvenileInfo() const { return FCanViewJuvenileInfo; }
    bool AllowAllAgencyAccess() const { return FAllowAllAgencyAccess; }
    bool UseWindowsAuthentication() const { return FUseWindowsAuthentication; }
    QString LibPath() const;

private:
    void CreateComponents();
    void SetSQLLoginOverlay();
    void ReadUserAccessSettings();
    void UpdateCanViewJuvenileInfo();
    void DoAfterLoginEvents();
    void DoAfterLoginSteps();
    // The user's row of sqlUsers_SelectAll, then the employee's row of sqlEmpMast_Select, and
    // `ADetail` of that row; empty when either is missing.
    template <typename Detail> QString GetEmployeeDetail(const QString& sLoginName, Detail ADetail);
    // Runs sqlUsers_SelectAll as xsUsersSql with one more line filtering on `AColumn`.
    void OpenUsers(const QString& AColumn, const QString& AValue);
    // The text of the first column of the first row of a statement run on a temporary query on
    // dbCFG, trimmed; empty on any error.
    QString CfgValueOrEmpty(const QString& ASQL);
    // The dialog path of Login: true when a login was accepted (and, when asked for, the password
    // changed); AResult is then the name.
    bool LoginThroughDialog(const QString& ADialogCaption, bool APrimaryLogin, QString& AResult);
    void EndAbandonedSession(const QString& ALoginSessionKey);
    void CallLogout(const QString& ALoginSessionKey);
    bool CallLogin(const QString& AUserName, const QString& APassword, bool APrimaryLogin,
        bool& APasswordExpired, QString& AErrorMessage, QString& ALoginSessionKey);
    int UserNameLength();

    QString xsUsersSql;
    QString xsAgencyAbbrev;
    QString FUserName;
    QString FPassword;
    QString FTelephone;
    bool FAllowAllAgencyAccess = true;
    QString FLoginSessionKey;
    bool FUseWindowsAuthentication = false;
    bool FCanViewJuvenileInfo = false;
    bool FCreateOverride = false;
    QString FConfigFilename;
    QString FConnectionStringOverlay;
    bool FRaiseProgramNameSetException = false;
    QList<toolkit::NotifyEvent> FAfterLoginEvents;
    std::unique_ptr<TUserAccessHelper> FUserAccessHelper;
};

// The one instance, set by the program entry; cleared when that instance is destroyed.
extern TdtmAccess* dtmAccess;

// dtmAccess->Login with the same arguments.
QString AccessLogin(const QString& ADialogCaption, bool APrimaryLogin);
