// The two lookups under every access level, asked each time or cached, counted as statements
// that reach the embedded engine.
#include "access/UserAccessHelper.h"

#include "AccessTestSite.h"
#include "QtPrinters.h"
#include "db/EDatabaseError.h"

#include <gtest/gtest.h>

namespace {

const QString PerNoLookup = QStringLiteral("PerNo FROM Users WHERE UserName");
const QString LevelLookup = QStringLiteral("FROM AccessV4");

class UserAccessHelperTest : public ::testing::Test {
protected:
    UserAccessHelperTest()
    {
        site.addUser(QStringLiteral("JDOE"), QStringLiteral("E100"), QStringLiteral("SECRET1"));
        site.exec(QStringLiteral("UPDATE Users SET PerNo = ' e100 ' WHERE UserName = 'JDOE'"));
        site.addLevel(QStringLiteral("E100"), QStringLiteral("WARD"), QStringLiteral("WDINTAKE"),
            QStringLiteral("RUN"), QStringLiteral("  rw "));
    }

    void setLevel(const QString& level)
    {
        site.exec(QStringLiteral("UPDATE AccessV4 SET [Level] = :Level WHERE PerNo = 'E100'"), { level });
    }

    AccessTestSite site;
    // The helper's two connections, so that each has a counter of its own.
    std::unique_ptr<db::Connection> users = site.connect();
    std::unique_ptr<db::Connection> levels = site.connect();
};

TEST_F(UserAccessHelperTest, AnswersTrimmedUpperCaseValuesAndDefaults)
{
    TUserAccessHelper helper(users.get(), levels.get());
    EXPECT_EQ(helper.GetLoginPerNo(QStringLiteral("JDOE")), QStringLiteral("E100"));
    EXPECT_EQ(helper.GetLoginPerNo(QStringLiteral("NOBODY")), QString());
    EXPECT_EQ(helper.GetAccessLevelByPerNo(QStringLiteral("E100"), QStringLiteral("WARD"),
                  QStringLiteral("WDINTAKE"), QStringLiteral("RUN")),
        QStringLiteral("RW"));
    EXPECT_EQ(helper.GetAccessLevelByPerNo(QStringLiteral("E100"), QStringLiteral("WARD"),
                  QStringLiteral("WDXFER"), QStringLiteral("RUN")),
        QStringLiteral("XX"));
    setLevel(QStringLiteral("   "));
    EXPECT_EQ(helper.GetAccessLevelByPerNo(QStringLiteral("E100"), QStringLiteral("WARD"),
                  QStringLiteral("WDINTAKE"), QStringLiteral("RUN")),
        QStringLiteral("XX"));
    setLevel(QString());
    EXPECT_EQ(helper.GetAccessLevelByPerNo(QStringLiteral("E100"), QStringLiteral("WARD"),
                  QStringLiteral("WDINTAKE"), QStringLiteral("RUN")),
        QStringLiteral("XX"));
}

TEST_F(UserAccessHelperTest, EmptyArgumentsAskTheServerNothing)
{
    for (const TUserAccessHelperClass helperClass :
        { &TUserAccessHelper::Create, &TUserAccessCachingHelper::Create }) {
        const auto helper = helperClass(users.get(), levels.get());
        const StatementCounter userLookups(*users, PerNoLookup);
        const StatementCounter levelLookups(*levels, LevelLookup);
        EXPECT_EQ(helper->GetLoginPerNo(QString()), QString());
        EXPECT_EQ(helper->GetAccessLevelByPerNo(
                      QString(), QStringLiteral("WARD"), QStringLiteral("WDINTAKE"), QStringLiteral("RUN")),
            QStringLiteral("XX"));
        EXPECT_EQ(userLookups.count(), 0);
        EXPECT_EQ(levelLookups.count(), 0);
    }
}

TEST_F(UserAccessHelperTest, PlainHelperAsksEveryTimeAndSeesChanges)
{
    const auto helper = TUserAccessHelper::Create(users.get(), levels.get());
    const StatementCounter levelLookups(*levels, LevelLookup);
    const auto level = [&] {
        return helper->GetAccessLevelByPerNo(QStringLiteral("E100"), QStringLiteral("WARD"),
            QStringLiteral("WDINTAKE"), QStringLiteral("RUN"));
    };
    EXPECT_EQ(level(), QStringLiteral("RW"));
    setLevel(QStringLiteral("fa"));
    EXPECT_EQ(level(), QStringLiteral("FA"));
    EXPECT_EQ(levelLookups.count(), 2);
}

TEST_F(UserAccessHelperTest, CachingHelperAsksOncePerKeyAndKeepsOldAnswers)
{
    const auto helper = TUserAccessCachingHelper::Create(users.get(), levels.get());
    const StatementCounter userLookups(*users, PerNoLookup);
    const StatementCounter levelLookups(*levels, LevelLookup);
    const auto level = [&](const QString& module) {
        return helper->GetAccessLevelByPerNo(
            QStringLiteral("E100"), QStringLiteral("WARD"), module, QStringLiteral("RUN"));
    };

    EXPECT_EQ(level(QStringLiteral("WDINTAKE")), QStringLiteral("RW"));
    setLevel(QStringLiteral("FA"));
    EXPECT_EQ(level(QStringLiteral("WDINTAKE")), QStringLiteral("RW"));
    // "XX" is an answer like any other and is kept.
    EXPECT_EQ(level(QStringLiteral("WDXFER")), QStringLiteral("XX"));
    site.addLevel(QStringLiteral("E100"), QStringLiteral("WARD"), QStringLiteral("WDXFER"),
        QStringLiteral("RUN"), QStringLiteral("RO"));
    EXPECT_EQ(level(QStringLiteral("WDXFER")), QStringLiteral("XX"));
    EXPECT_EQ(levelLookups.count(), 2);

    EXPECT_EQ(helper->GetLoginPerNo(QStringLiteral("JDOE")), QStringLiteral("E100"));
    EXPECT_EQ(helper->GetLoginPerNo(QStringLiteral("JDOE")), QStringLiteral("E100"));
    EXPECT_EQ(userLookups.count(), 1);
    // Keys compare exactly: another spelling is another entry.
    EXPECT_EQ(helper->GetLoginPerNo(QStringLiteral("jdoe")), QStringLiteral("E100"));
    EXPECT_EQ(userLookups.count(), 2);
}

TEST_F(UserAccessHelperTest, CachingHelperAsksAgainForAUserNotFound)
{
    const auto helper = TUserAccessCachingHelper::Create(users.get(), levels.get());
    const StatementCounter userLookups(*users, PerNoLookup);
    EXPECT_EQ(helper->GetLoginPerNo(QStringLiteral("LATER")), QString());
    EXPECT_EQ(helper->GetLoginPerNo(QStringLiteral("LATER")), QString());
    EXPECT_EQ(userLookups.count(), 2);
    site.addUser(QStringLiteral("LATER"), QStringLiteral("E200"), QStringLiteral("SECRET2"));
    EXPECT_EQ(helper->GetLoginPerNo(QStringLiteral("LATER")), QStringLiteral("E200"));
    EXPECT_EQ(helper->GetLoginPerNo(QStringLiteral("LATER")), QStringLiteral("E200"));
    EXPECT_EQ(userLookups.count(), 3);
}

TEST_F(UserAccessHelperTest, CacheKeysKeepTheirPartsApart)
{
    // Joined without a separator, both combinations would read "E100WARDWDINTAKERUN".
    site.addLevel(QStringLiteral("E10"), QStringLiteral("0WARD"), QStringLiteral("WDINTAKE"),
        QStringLiteral("RUN"), QStringLiteral("RO"));
    const auto helper = TUserAccessCachingHelper::Create(users.get(), levels.get());
    EXPECT_EQ(helper->GetAccessLevelByPerNo(QStringLiteral("E100"), QStringLiteral("WARD"),
                  QStringLiteral("WDINTAKE"), QStringLiteral("RUN")),
        QStringLiteral("RW"));
    EXPECT_EQ(helper->GetAccessLevelByPerNo(QStringLiteral("E10"), QStringLiteral("0WARD"),
                  QStringLiteral("WDINTAKE"), QStringLiteral("RUN")),
        QStringLiteral("RO"));
    EXPECT_EQ(helper->GetAccessLevelByPerNo(QStringLiteral("E100"), QStringLiteral("WARDW"),
                  QStringLiteral("DINTAKE"), QStringLiteral("RUN")),
        QStringLiteral("XX"));
}

TEST_F(UserAccessHelperTest, AFailedLookupPassesOnAndIsNotCached)
{
    const auto helper = TUserAccessCachingHelper::Create(users.get(), levels.get());
    site.execRaw(QStringLiteral("ALTER TABLE AccessV4 RENAME TO AccessV4Away"));
    EXPECT_THROW(helper->GetAccessLevelByPerNo(QStringLiteral("E100"), QStringLiteral("WARD"),
                     QStringLiteral("WDINTAKE"), QStringLiteral("RUN")),
        EDatabaseError);
    site.execRaw(QStringLiteral("ALTER TABLE AccessV4Away RENAME TO AccessV4"));
    EXPECT_EQ(helper->GetAccessLevelByPerNo(QStringLiteral("E100"), QStringLiteral("WARD"),
                  QStringLiteral("WDINTAKE"), QStringLiteral("RUN")),
        QStringLiteral("RW"));
}

} // namespace
