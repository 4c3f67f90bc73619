#include "embedded/EmbeddedServerObjects.h"

#include "db/EDatabaseError.h"
#include "embedded/LoginProcedures.h"
#include "embedded/PasswordRules.h"

#include <mutex>
#include <sodium.h>

void installEmbeddedServer()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        if (sodium_init() < 0)
            throw EDatabaseError(QStringLiteral("The password library could not be initialised."));
        db::embedded::registerProcedure(QStringLiteral("ovsp_Login"), server::ovspLogin);
        db::embedded::registerProcedure(QStringLiteral("ovsp_Logout"), server::ovspLogout);
        db::embedded::registerProcedure(
            QStringLiteral("ovsp_WriteLoginHistory"), server::ovspWriteLoginHistory);
        db::embedded::registerProcedure(
            QStringLiteral("ovsp_CheckPasswordStrength"), server::ovspCheckPasswordStrength);
        db::embedded::registerConnectionSetup(server::registerPasswordFunctions);
    });
}
