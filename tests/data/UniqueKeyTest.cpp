// Unique keys and report-number prefixes: worked examples and edge cases.
#include "data/UniqueKey.h"

#include "data/ReportNumber.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

struct Conversion {
    const char* input;
    const char* expected;
};

TEST(UniqueKeyTest, HexToKeyFollowsTheWorkedExamples)
{
    const Conversion cases[] = {
        { "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}", "0A6omzJbzWSOAJfBN6r{Zv" },
        { "{00000000-0000-0000-0000-000000000000}", "0000000000000000000000" },
        { "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}", "3|||||||||||||||||||||" },
        { "{ffffffff-ffff-ffff-ffff-ffffffffffff}", "3|||||||||||||||||||||" }, { "FFF", "||" },
        { "1", "01" }, { "10", "0G" }, // 16 = 0 * 64 + 16
        { "1000", "0100" }, // groups "1" and "000"
        { "", "" }, { "GHIJ", "" }, { "xyz-_!", "" }, { "a b\tc", "gy" }, // ABC = 2748 = 42 * 64 + 60
    };
    for (const Conversion& c : cases)
        EXPECT_EQ(HexToKey(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
}

TEST(UniqueKeyTest, HexDigitsOnlyKeepsTheDigitsInOrderUpperCased)
{
    const Conversion cases[] = {
        { "{0a1B2c3D-4e5F}", "0A1B2C3D4E5F" },
        { "ghijk", "" },
        { "", "" },
        { "é1ä2 F", "12F" },
    };
    for (const Conversion& c : cases)
        EXPECT_EQ(HexDigitsOnly(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
}

TEST(UniqueKeyTest, NewKeysHave22AlphabetCharactersAndDiffer)
{
    QSet<QString> keys;
    for (int i = 0; i < 200; ++i) {
        const QString key = NewUniqueKey();
        ASSERT_EQ(key.size(), 22) << key.toStdString();
        EXPECT_TRUE(QStringLiteral("0123").contains(key[0])) << key.toStdString();
        for (const QChar c : key)
            EXPECT_TRUE(UniqueKeyAlphabet.contains(c)) << key.toStdString();
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), 200);
}

TEST(ReportNumberTest, TheAgencyIsWhatPrecedesAnEarlyDigit)
{
    const Conversion cases[] = {
        { "AB123", "AB" }, { "A1", "A" }, { "ABCD1", "ABCD" }, { "ABCDE1", "" }, { "12345", "" },
        { "ABC", "" }, { "", "" }, { "AB-7", "AB-" }, { "AB 2024-001", "AB " },
        { "AB٣1", "AB٣" }, // only 0 to 9 count as digits
    };
    for (const Conversion& c : cases)
        EXPECT_EQ(AgencyFromReportNumber(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected))
            << c.input;
}

} // namespace
