// The password checks and the password update, against the server's own password objects.
#include "AccessTestSite.h"
#include "QtPrinters.h"
#include "access/dmAccess.h"

#include <gtest/gtest.h>

namespace {

class PasswordTest : public ::testing::Test {
protected:
    PasswordTest()
    {
        site.addUser(QStringLiteral("O'BRIENSMITH"), QStringLiteral("E100"), QStringLiteral("SECRET11"));
        site.exec(QStringLiteral("UPDATE Users SET PwdChangeNow = 1 WHERE PerNo = 'E100'"));
        module = site.startModule();
    }

    AccessTestSite site;
    std::unique_ptr<TdtmAccess> module;
};

TEST_F(PasswordTest, ChecksUsersAndPasswords)
{
    EXPECT_TRUE(module->CheckUserExists(QStringLiteral("O'BRIENSMITH")));
    EXPECT_TRUE(module->CheckUserExists(QStringLiteral("o'briensmith")));
    EXPECT_FALSE(module->CheckUserExists(QStringLiteral("O'BRIENSMITH' OR ''='")));
    EXPECT_FALSE(module->CheckUserExists(QString()));
    EXPECT_TRUE(module->CheckUserPassWord(QStringLiteral("O'BRIENSMITH"), QStringLiteral("SECRET11")));
    EXPECT_FALSE(module->CheckUserPassWord(QStringLiteral("O'BRIENSMITH"), QStringLiteral("SECRET2")));
    EXPECT_FALSE(module->CheckUserPassWord(QStringLiteral("NOBODY"), QStringLiteral("SECRET11")));
}

TEST_F(PasswordTest, AWeakPasswordIsRefusedWithTheServersReasonAndChangesNothing)
{
    const QVariant stored
        = site.scalar(QStringLiteral("SELECT EncryptedPassword FROM Users WHERE PerNo = 'E100'"));
    QString message = QStringLiteral("left over");
    EXPECT_FALSE(module->CheckPasswordStrength(
        QStringLiteral("O'BRIENSMITH"), QStringLiteral("O'BRIENSMITH"), message));
    EXPECT_EQ(message, QStringLiteral("The password must not be the user name."));
    EXPECT_TRUE(
        module->CheckPasswordStrength(QStringLiteral("O'BRIENSMITH"), QStringLiteral("BETTER99"), message));
    EXPECT_EQ(message, QString());

    message = QStringLiteral("left over");
    EXPECT_FALSE(
        module->UpdateUserPassword(QStringLiteral("O'BRIENSMITH"), QStringLiteral("SECRET11"), message));
    EXPECT_TRUE(message.startsWith(QStringLiteral("The new password must differ from the current password")));
    EXPECT_EQ(
        site.scalar(QStringLiteral("SELECT EncryptedPassword FROM Users WHERE PerNo = 'E100'")), stored);
    EXPECT_EQ(site.scalar(QStringLiteral("SELECT PwdChangeNow FROM Users WHERE PerNo = 'E100'")).toInt(), 1);
}

TEST_F(PasswordTest, UpdatesThePasswordOfAnExistingUserOnly)
{
    QString message;
    EXPECT_FALSE(module->UpdateUserPassword(QStringLiteral("NOBODY"), QStringLiteral("BETTER99"), message));
    EXPECT_EQ(message, QStringLiteral("Unable to update password."));

    EXPECT_TRUE(
        module->UpdateUserPassword(QStringLiteral("O'BRIENSMITH"), QStringLiteral("BETTER99"), message));
    EXPECT_EQ(message, QString());
    EXPECT_TRUE(module->CheckUserPassWord(QStringLiteral("O'BRIENSMITH"), QStringLiteral("BETTER99")));
    EXPECT_FALSE(module->CheckUserPassWord(QStringLiteral("O'BRIENSMITH"), QStringLiteral("SECRET11")));
    EXPECT_EQ(site.scalar(QStringLiteral("SELECT PwdChangeNow FROM Users WHERE PerNo = 'E100'")).toInt(), 0);
    EXPECT_FALSE(
        site.scalar(QStringLiteral("SELECT PwdLastChanged FROM Users WHERE PerNo = 'E100'")).isNull());
}

} // namespace
