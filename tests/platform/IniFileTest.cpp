#include "platform/IniFile.h"

#include "TempFolder.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using platform::IniFile;

std::string read(const IniFile& ini, const char* section, const char* key)
{
    return ini.readString(QString::fromUtf8(section), QString::fromUtf8(key), QStringLiteral("<default>"))
        .toStdString();
}

TEST(IniFileTest, ProfileFileRules)
{
    const IniFile ini = IniFile::parse("\xEF\xBB\xBF"
                                       "Orphan=before any section\r\n"
                                       "; a comment line\r\n"
                                       "[ Paths ]\r\n"
                                       "  HelpPath  =  \\\\srv\\help\\  \r\n"
                                       "LogPath=first\r\n"
                                       "logpath=second\r\n"
                                       "   ;LibPath=commented out\n"
                                       "Quoted=\" padded \"\n"
                                       "Single='x'\n"
                                       "Unbalanced=\"x'\n"
                                       "Empty=\n"
                                       "NoEquals\n"
                                       "=no name\n"
                                       "[DataProvider]\n"
                                       "ConnStr=Provider=SQLOLEDB.1;Password=a;b=c ; not a comment\n"
                                       "[paths]\n"
                                       "LogPath=third\n"
                                       "Extra=from the repeated section\n");
    const struct {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        { "Paths", "HelpPath", "\\\\srv\\help\\" },
        { "PATHS", "helppath", "\\\\srv\\help\\" },
        { "Paths", "LogPath", "first" },
        { "Paths", "LibPath", "<default>" },
        { "Paths", "Quoted", " padded " },
        { "Paths", "Single", "x" },
        { "Paths", "Unbalanced", "\"x'" },
        { "Paths", "Empty", "" },
        { "Paths", "NoEquals", "<default>" },
        { "Paths", "Extra", "from the repeated section" },
        { "Paths", "Orphan", "<default>" },
        { "DataProvider", "ConnStr", "Provider=SQLOLEDB.1;Password=a;b=c ; not a comment" },
        { "Missing", "ConnStr", "<default>" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(ini, c.section, c.key), c.expected) << c.section << "." << c.key;
    EXPECT_TRUE(ini.sectionExists(QStringLiteral("dataprovider")));
    EXPECT_TRUE(ini.valueExists(QStringLiteral("paths"), QStringLiteral("EMPTY")));
    EXPECT_FALSE(ini.valueExists(QStringLiteral("paths"), QStringLiteral("NoEquals")));
}

TEST(IniFileTest, BooleanAndIntegerValues)
{
    const IniFile ini
        = IniFile::parse("[Paging]\n"
                         "Zero=0\nTwo=2\nHex=0x10\nHexUpper=0XfF\nTop=0xFFFFFFFF\nYes=yes\nEmpty=\n"
                         "True=True\nNegative=-1\nPlus=+7\nBlankInside=1 0\nHexOnly=0x\nHexBad=0x1G\n"
                         "Big=2147483648\nMax=2147483647\nMin=-2147483648\nLongHex=0x100000000\n"
                         "Dollar=$10\nQuoted=\"5\"\nPadded=  3  \n");
    const struct {
        const char* key;
        int integer; // with default 99
        bool falseDefault;
        bool trueDefault;
    } cases[] = {
        { "Zero", 0, false, false },
        { "Two", 2, true, true },
        { "Hex", 16, true, true },
        { "HexUpper", 255, true, true },
        { "Top", -1, true, true },
        { "Yes", 99, false, true },
        { "Empty", 99, false, true },
        { "True", 99, false, true },
        { "Negative", -1, true, true },
        { "Plus", 7, true, true },
        { "BlankInside", 99, false, true },
        { "HexOnly", 99, false, true },
        { "HexBad", 99, false, true },
        { "Big", 99, false, true },
        { "Max", 2147483647, true, true },
        { "Min", -2147483647 - 1, true, true },
        { "LongHex", 99, false, true },
        { "Dollar", 99, false, true },
        { "Quoted", 5, true, true },
        { "Padded", 3, true, true },
        { "Missing", 99, false, true },
    };
    const QString section = QStringLiteral("paging");
    for (const auto& c : cases) {
        const QString key = QString::fromUtf8(c.key);
        EXPECT_EQ(ini.readInteger(section, key, 99), c.integer) << c.key;
        EXPECT_EQ(ini.readBool(section, key, false), c.falseDefault) << c.key;
        EXPECT_EQ(ini.readBool(section, key, true), c.trueDefault) << c.key;
    }
}

TEST(IniFileTest, EncodingsAndLineEnds)
{
    const QByteArray utf16 = QByteArray("\xFF\xFE", 2)
        + QByteArray(reinterpret_cast<const char*>(u"[S]\r\nName=Zo\u00eb\r\n"), 2 * 15);
    EXPECT_EQ(IniFile::parse(utf16).readString(QStringLiteral("s"), QStringLiteral("name"), {}),
        QStringLiteral("Zo\u00eb"));
    EXPECT_EQ(
        IniFile::parse("[S]\nName=Zo\xC3\xAB\n").readString(QStringLiteral("S"), QStringLiteral("Name"), {}),
        QStringLiteral("Zo\u00eb"));
    EXPECT_EQ(
        IniFile::parse("[S]\nName=Zo\xEB\n").readString(QStringLiteral("S"), QStringLiteral("Name"), {}),
        QStringLiteral("Zo\u00eb"));
    EXPECT_EQ(
        IniFile::parse("[S]\r\nA=1\r\nB=2").readInteger(QStringLiteral("S"), QStringLiteral("B"), 0), 2);
}

TEST(IniFileTest, BadInputGivesDefaults)
{
    QByteArray garbage;
    for (int i = 0; i < 200000; ++i)
        garbage.append(static_cast<char>((i * 7919) % 256));
    const IniFile fromGarbage = IniFile::parse(garbage);
    EXPECT_EQ(read(fromGarbage, "DataProvider", "ConnStr"), "<default>");

    const QByteArray longLine = "[S]\nK=" + QByteArray(8 * 1024 * 1024, 'v') + "\nAfter=1\n";
    const IniFile withLongLine = IniFile::parse(longLine);
    EXPECT_EQ(withLongLine.readString(QStringLiteral("S"), QStringLiteral("K"), {}).size(), 8 * 1024 * 1024);
    EXPECT_EQ(withLongLine.readInteger(QStringLiteral("S"), QStringLiteral("After"), 0), 1);

    EXPECT_EQ(read(IniFile::parse("Key=1\nOther=2\n"), "", "Key"), "<default>");
    EXPECT_EQ(read(IniFile::parse(QByteArray("[S]\nK=a\0b\n", 10)), "S", "K"), std::string("a\0b", 3));
}

TEST(IniFileTest, LoadsRegularFilesOnly)
{
    TempFolder temp;
    const QString path = temp.write(QStringLiteral("Orvane.ini"), "[Server]\nServerKey=K1\n");
    EXPECT_EQ(read(IniFile::load(path), "Server", "ServerKey"), "K1");
    EXPECT_EQ(read(IniFile::load(temp.filePath(QStringLiteral("missing.ini"))), "Server", "ServerKey"),
        "<default>");
    EXPECT_EQ(read(IniFile::load(temp.path()), "Server", "ServerKey"), "<default>");
    EXPECT_EQ(read(IniFile::load(QString()), "Server", "ServerKey"), "<default>");

    const QString fifo = temp.filePath(QStringLiteral("pipe.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(read(IniFile::load(fifo), "Server", "ServerKey"), "<default>");
}

} // namespace
