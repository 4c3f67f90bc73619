#include "platform/Guid.h"
#include "platform/SystemInfo.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <gtest/gtest.h>

TEST(GuidTest, VersionFourInBracedUpperCaseText)
{
    const QRegularExpression form(
        "^\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}$");
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const platform::Guid guid = platform::Guid::create();
        const QString text = guid.toString();
        ASSERT_TRUE(form.match(text).hasMatch()) << qPrintable(text);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 1000);
}

TEST(GuidTest, TextFollowsTheOriginalByteLayout)
{
    platform::Guid guid;
    for (int i = 0; i < 16; ++i)
        guid.bytes[static_cast<size_t>(i)] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(guid.toString(), "{03020100-0504-0706-0809-0A0B0C0D0E0F}");
}

TEST(SystemInfoTest, NamesOfTheAccountAndTheMachine)
{
    EXPECT_FALSE(platform::userName().isEmpty());
    EXPECT_EQ(platform::computerName(), QSysInfo::machineHostName());
}

TEST(SystemInfoTest, SleepBlocksForAtLeastTheTimeAsked)
{
    QElapsedTimer timer;
    timer.start();
    platform::sleepMilliseconds(30);
    EXPECT_GE(timer.elapsed(), 30);
}
