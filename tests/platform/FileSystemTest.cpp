#include "platform/FileSystem.h"

#include "TempFolder.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

class FileSystemTest : public ::testing::Test {
protected:
    TempFolder temp;
    platform::RealFileSystem fs;
};

TEST_F(FileSystemTest, ResolvesNamesWithoutRegardToCaseAndTrailingBlanks)
{
    const QString ini = temp.write(QStringLiteral("Orvane.Cfg/Orvane.ini"), "[Paths]\n");
    const QString exe = temp.write(QStringLiteral("WardIntake.exe"), "x");
    const struct {
        QString asked;
        QString expected;
    } cases[] = {
        { QStringLiteral("Orvane.Cfg/Orvane.ini"), ini },
        { QStringLiteral("ORVANE.CFG/ORVANE.INI"), ini },
        { QStringLiteral("orvane.cfg /orvane.INI  "), ini },
        { QStringLiteral("WARDINTAKE.EXE "), exe },
        { QStringLiteral("Orvane.Cfg/../Orvane.Cfg/orvane.ini"), ini },
        { QStringLiteral("ORVANE.CFG"), temp.filePath(QStringLiteral("Orvane.Cfg")) },
        { QStringLiteral("Orvane.Cfg/Fielder.ini"), QString() },
        { QStringLiteral("Orvane.Cfg/Orvane.ini/deeper"), QString() },
        { QStringLiteral("Orvane.Cfg/   "), temp.filePath(QStringLiteral("Orvane.Cfg")) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(fs.resolve(temp.filePath(c.asked)).toStdString(), c.expected.toStdString())
            << c.asked.toStdString();
}

TEST_F(FileSystemTest, ExactSpellingWinsAndOtherwiseTheChoiceIsStable)
{
    const QString upper = temp.write(QStringLiteral("A.INI"), "1");
    const QString lower = temp.write(QStringLiteral("a.ini"), "2");
    EXPECT_EQ(fs.resolve(temp.filePath(QStringLiteral("a.ini"))), lower);
    EXPECT_EQ(fs.resolve(temp.filePath(QStringLiteral("A.INI"))), upper);
    EXPECT_EQ(fs.resolve(temp.filePath(QStringLiteral("A.ini"))), upper);
}

TEST_F(FileSystemTest, RealNameWithTrailingBlanksMatches)
{
    const QString padded = temp.write(QStringLiteral("Module.exe  "), "x");
    EXPECT_EQ(fs.resolve(temp.filePath(QStringLiteral("MODULE.EXE"))), padded);
}

TEST_F(FileSystemTest, RelativePathsAreTakenAgainstTheCurrentFolder)
{
    const QString ini = temp.write(QStringLiteral("Orvane.Cfg/Orvane.ini"), "");
    const platform::RealFileSystem pinned(temp.path());
    EXPECT_EQ(pinned.resolve(QStringLiteral("ORVANE.CFG/ORVANE.INI")), ini);
    EXPECT_EQ(pinned.absolutePath(QStringLiteral("x/../Lib/")), temp.filePath(QStringLiteral("Lib")));
    EXPECT_EQ(pinned.absolutePath(QStringLiteral("/a/./b/../c")), QStringLiteral("/a/c"));
    EXPECT_EQ(pinned.absolutePath(QStringLiteral("/a/../../../Lib")), QStringLiteral("/Lib"));
    EXPECT_EQ(pinned.absolutePath(QStringLiteral("/..")), QStringLiteral("/"));
    EXPECT_EQ(pinned.absolutePath(QStringLiteral("/..x")), QStringLiteral("/..x"));
    EXPECT_TRUE(pinned.fileExists(QStringLiteral("orvane.cfg/orvane.ini")));
    EXPECT_FALSE(pinned.fileExists(QStringLiteral("orvane.cfg")));
    EXPECT_FALSE(pinned.fileExists(QString()));
    EXPECT_EQ(fs.currentFolder(), QDir::currentPath());
}

} // namespace
