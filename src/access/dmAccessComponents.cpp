// The components of the access data module as its stored description gives them: the settings
// component, the three connections, and every query and stored-procedure call with its statement
// lines and parameter declarations.
#include "access/dmAccess.h"
#include "data/TOvConfigInfo.h"
#include "data/TOvMSQuery.h"
#include "data/TOvMSStoredProc.h"
#include "data/TOvSQLDatabase.h"

#include <initializer_list>

namespace {

using db::FieldType;
using db::ParamDirection;

struct TParamDeclaration {
    const char* Name;
    FieldType DataType;
    ParamDirection ParamType;
    int Size;
};

template <class T> T* NewComponent(QObject* AOwner, const char* AName)
{
    auto* Component = new T(AOwner);
    Component->setObjectName(QLatin1String(AName));
    return Component;
}

// The statement sets the parameters' names; the declarations give them their type, direction
// and size.
void SetStatement(
    db::DataSet& ADataSet, const QStringList& ALines, std::initializer_list<TParamDeclaration> AParams)
{
    ADataSet.setSQL(ALines);
    for (const TParamDeclaration& Declaration : AParams) {
        db::Param& Param = ADataSet.paramByName(QLatin1String(Declaration.Name));
        Param.setDataType(Declaration.DataType);
        Param.setDirection(Declaration.ParamType);
        Param.setSize(Declaration.Size);
    }
}

TOvSQLDatabase* NewConnection(QObject* AOwner, const char* AName, TOvConfigInfo* AConfigInfo)
{
    auto* Connection = NewComponent<TOvSQLDatabase>(AOwner, AName);
    Connection->readProperties({ { QStringLiteral("Options.Provider"),
        platform::StoredValue::text(QStringLiteral("SQLOLEDB.1")) } });
    Connection->SetOvConfigInfo(AConfigInfo);
    return Connection;
}

TOvMSQuery* NewQuery(QObject* AOwner, const char* AName, TOvSQLDatabase* AConnection,
    const QStringList& ALines, std::initializer_list<TParamDeclaration> AParams = {})
{
    auto* Query = NewComponent<TOvMSQuery>(AOwner, AName);
    Query->setConnection(AConnection);
    SetStatement(*Query, ALines, AParams);
    return Query;
}

TOvMSStoredProc* NewStoredProc(QObject* AOwner, const char* AName, TOvSQLDatabase* AConnection,
    const QString& ACallText, std::initializer_list<TParamDeclaration> AParams)
{
    auto* StoredProc = NewComponent<TOvMSStoredProc>(AOwner, AName);
    StoredProc->setConnection(AConnection);
    StoredProc->setStoredProcName(QLatin1String(AName));
    SetStatement(*StoredProc, { ACallText }, AParams);
    return StoredProc;
}

const FieldType ftString = FieldType::String;
const FieldType ftInteger = FieldType::Integer;
const FieldType ftBoolean = FieldType::Boolean;
const FieldType ftUnknown = FieldType::Unknown;
const ParamDirection ptInput = ParamDirection::Input;
const ParamDirection ptInputOutput = ParamDirection::InputOutput;
const ParamDirection ptResult = ParamDirection::Result;

} // namespace

void TdtmAccess::CreateComponents()
{
    beginLoading();
    OvConfigInfo = NewComponent<TOvConfigInfo>(this, "OvConfigInfo");
    dbUserAccess = NewConnection(this, "dbUserAccess", OvConfigInfo);
    dbEmpMast = NewConnection(this, "dbEmpMast", OvConfigInfo);
    dbCFG = NewConnection(this, "dbCFG", OvConfigInfo);

    qryAccessV4_SelectAll = NewQuery(this, "qryAccessV4_SelectAll", dbUserAccess,
        { QStringLiteral("SELECT"), QStringLiteral("  *"), QStringLiteral("FROM"),
            QStringLiteral("  ACCESSv4") });
    sqlUsers_SelectAll = NewQuery(this, "sqlUsers_SelectAll", dbEmpMast,
        { QStringLiteral("SELECT /* 000042-000000 */ /* [ApplicationVersion] [ApplicationName] */"),
            QStringLiteral("  UserName, PerNo "), QStringLiteral("FROM"), QStringLiteral("  USERS") });
    sqlEmpMast_Select = NewQuery(this, "sqlEmpMast_Select", dbEmpMast,
        { QStringLiteral("SELECT"),
            QStringLiteral("  PERNO, SSN, FNAME, MNAME, LNAME, UNIT, RANK, NAME, EMPID,BADGE_NUMBER"),
            QStringLiteral("FROM"), QStringLiteral("  EMPMAST"), QStringLiteral("WHERE"),
            QStringLiteral("  PERNO = :PerNo") },
        { { "PerNo", ftString, ptInput, 0 } });
    qryFindEmployeeByUserName = NewQuery(this, "qryFindEmployeeByUserName", dbEmpMast,
        { QStringLiteral("SELECT"), QStringLiteral("  Users.UserName,"), QStringLiteral("  EmpMast.*"),
            QStringLiteral("FROM"), QStringLiteral("  Users"),
            QStringLiteral("  LEFT JOIN EmpMast ON (Users.PerNo = EmpMast.PerNo)"), QStringLiteral("WHERE"),
            QStringLiteral("  UserName = :UserName") },
        { { "UserName", ftString, ptInput, 0 } });
    qryFindUserByWindowsUserName = NewQuery(this, "qryFindUserByWindowsUserName", dbEmpMast,
        { QStringLiteral("SELECT"), QStringLiteral("  *"), QStringLiteral("FROM"), QStringLiteral("  Users"),
            QStringLiteral("WHERE"), QStringLiteral("  WindowsUserName = :WindowsUserName") },
        { { "WindowsUserName", ftString, ptInput, 0 } });
    qryModules = NewQuery(this, "qryModules", dbUserAccess,
        { QStringLiteral("SELECT * "), QStringLiteral("FROM "), QStringLiteral("  UAMODULES") });
    qryMaxFieldLength = NewQuery(this, "qryMaxFieldLength", dbEmpMast,
        { QStringLiteral("SELECT COLUMNPROPERTY(OBJECT_ID('USERS'), :Field, 'PRECISION') AS LENGTH") },
        { { "Field", ftUnknown, ptInput, 0 } });
    qryCfgAgncy = NewQuery(this, "qryCfgAgncy", dbCFG,
        { QStringLiteral("SELECT ORG_STATEA"), QStringLiteral("FROM CFGAGNCY"),
            QStringLiteral("WHERE ORG_ABBREV = :AGCY_ABBREVIATION") },
        { { "AGCY_ABBREVIATION", ftString, ptInput, 0 } });
    qryCfgAgncy->setReadOnly(true);
    qryCheckPassword = NewQuery(this, "qryCheckPassword", dbEmpMast,
        { QStringLiteral("SELECT dbo.fnov_CheckPassword (:UserName, :Password) AS Valid") },
        { { "UserName", ftUnknown, ptInput, 0 }, { "Password", ftUnknown, ptInput, 0 } });
    qryUpdatePassword = NewQuery(this, "qryUpdatePassword", dbEmpMast,
        { QStringLiteral("UPDATE "), QStringLiteral("  Users"), QStringLiteral("SET"),
            QStringLiteral("  EncryptedPassword = dbo.fnov_EncryptPassword (:Password),  "),
            QStringLiteral("  PwdLastChanged = GETDATE(),"), QStringLiteral("  PwdChangeNow = 0"),
            QStringLiteral("WHERE"), QStringLiteral("  UserName = :UserName"), QString(),
            QStringLiteral("SELECT @@ROWCOUNT AS Successful") },
        { { "Password", ftUnknown, ptInput, 0 }, { "UserName", ftUnknown, ptInput, 0 } });

    ovsp_CheckPasswordStrength = NewStoredProc(this, "ovsp_CheckPasswordStrength", dbEmpMast,
        QStringLiteral(
            "{:RETURN_VALUE = CALL ovsp_CheckPasswordStrength (:UserName, :Password, :ErrorMessage)}"),
        { { "RETURN_VALUE", ftBoolean, ptResult, 0 }, { "UserName", ftString, ptInput, 15 },
            { "Password", ftString, ptInput, 15 }, { "ErrorMessage", ftString, ptInputOutput, 300 } });
    ovsp_Login = NewStoredProc(this, "ovsp_Login", dbEmpMast,
        QStringLiteral("{:RETURN_VALUE = CALL ovsp_Login (:UserName, :Password, :PasswordExpired, "
                       ":ErrorMessage, :PrimaryLogin, :ModuleName, :ModuleVersion, :LoginSessionKey)}"),
        { { "RETURN_VALUE", ftInteger, ptResult, 0 }, { "UserName", ftString, ptInput, 15 },
            { "Password", ftString, ptInput, 15 }, { "PasswordExpired", ftBoolean, ptInputOutput, 0 },
            { "ErrorMessage", ftString, ptInputOutput, 300 }, { "PrimaryLogin", ftBoolean, ptInput, 0 },
            { "ModuleName", ftString, ptInput, 128 }, { "ModuleVersion", ftString, ptInput, 128 },
            { "LoginSessionKey", ftString, ptInputOutput, 22 } });
    ovsp_Logout = NewStoredProc(this, "ovsp_Logout", dbEmpMast,
        QStringLiteral("{:RETURN_VALUE = CALL ovsp_Logout (:LoginSessionKey)}"),
        { { "RETURN_VALUE", ftInteger, ptResult, 0 }, { "LoginSessionKey", ftString, ptInput, 22 } });
    ovsp_WriteLoginHistory = NewStoredProc(this, "ovsp_WriteLoginHistory", dbEmpMast,
        QStringLiteral("{:RETURN_VALUE = CALL ovsp_WriteLoginHistory (:UserName, :Success, :PrimaryLogin, "
                       ":ModuleName, :ModuleVersion, :LoginSessionKey)}"),
        { { "RETURN_VALUE", ftInteger, ptResult, 0 }, { "UserName", ftString, ptInput, 15 },
            { "Success", ftBoolean, ptInput, 0 }, { "PrimaryLogin", ftBoolean, ptInput, 0 },
            { "ModuleName", ftString, ptInput, 128 }, { "ModuleVersion", ftString, ptInput, 128 },
            { "LoginSessionKey", ftString, ptInputOutput, 22 } });
    endLoading();
}
