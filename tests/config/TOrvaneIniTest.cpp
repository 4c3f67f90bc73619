#include "config/TOrvaneIni.h"

#include "SuiteTree.h"
#include "config/EIniFileException.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using platform::PropertyStream;
using platform::StoredValue;

const QByteArray suiteFile = "[Paths]\r\n"
                             "HelpPath=\\\\srv\\help\\suite.chm\r\n"
                             "LogPath=/var/log/suite\r\n"
                             "LibPath=..\\Lib\\\r\n"
                             "[Paging]\r\n"
                             "Enabled=1\r\n"
                             "[Server]\r\n"
                             "ServerKey=KEY-1\r\n"
                             "[DataProvider]\r\n"
                             "ConnStr=Provider=SQLite;Data Source=cfg.db\r\n";

// A suite installed under "Suite/Orvane.App/bin" with its configuration folder beside it.
class SettingsTest : public ::testing::Test {
protected:
    SuiteTree tree { QStringLiteral("Suite/Orvane.App/bin") };
    QString iniPath = tree.write(QStringLiteral("Suite/Orvane.Cfg/Orvane.ini"), suiteFile);

    std::unique_ptr<TOrvaneIni> make(QObject* owner = nullptr)
    {
        return std::make_unique<TOrvaneIni>(owner, tree.environment());
    }
};

std::string failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EIniFileException& e) {
        return "EIniFileException: " + e.message().toStdString();
    } catch (const Exception& e) {
        return "Exception: " + e.message().toStdString();
    }
    return "no failure";
}

TEST_F(SettingsTest, MadeInCodeItFindsAndReadsTheFile)
{
    const auto ini = make();
    EXPECT_EQ(ini->OrvaneIni(), iniPath);
    EXPECT_FALSE(ini->IsMobile());
    EXPECT_EQ(ini->HelpFilePath(), QStringLiteral("\\\\srv\\help\\suite.chm"));
    EXPECT_EQ(ini->LogFilePath(), QStringLiteral("/var/log/suite"));
    EXPECT_EQ(ini->LibPathUnexpanded(), QStringLiteral("..\\Lib\\"));
    EXPECT_EQ(ini->LibPath(), tree.temp.filePath(QStringLiteral("Suite/Lib/")));
    EXPECT_TRUE(ini->PagingEnabled());
    EXPECT_EQ(ini->ServerKey(), QStringLiteral("KEY-1"));
    EXPECT_EQ(ini->ConnectionString(), QStringLiteral("Provider=SQLite;Data Source=cfg.db"));
    EXPECT_FALSE(ini->isLoading());
}

TEST_F(SettingsTest, MobileInstallationSetsIsMobile)
{
    const QString fielder = tree.write(QStringLiteral("Suite/Orvane.App/bin/fielder.ini"),
        "[DataProvider]\nConnStr=Provider=SQLite;Data Source=mobile.db\n");
    const auto ini = make();
    EXPECT_TRUE(ini->IsMobile());
    EXPECT_EQ(ini->OrvaneIni(), fielder);
    EXPECT_EQ(ini->ConnectionString(), QStringLiteral("Provider=SQLite;Data Source=mobile.db"));
}

TEST_F(SettingsTest, PagingEnabledFollowsTheBooleanRule)
{
    const struct {
        const char* line;
        bool enabled;
    } cases[] = {
        { "Enabled=0", false },
        { "Enabled=2", true },
        { "Enabled=0x10", true },
        { "Enabled=0x0", false },
        { "Enabled=yes", false },
        { "Enabled=", false },
        { "Enabled=True", false },
        { "Enabled=-1", true },
        { "Other=1", false },
    };
    for (const auto& c : cases) {
        tree.write(QStringLiteral("Suite/Orvane.Cfg/Orvane.ini"),
            QByteArray("[Paging]\n") + c.line + "\n[DataProvider]\nConnStr=A=1\n");
        EXPECT_EQ(make()->PagingEnabled(), c.enabled) << c.line;
    }
}

TEST_F(SettingsTest, MissingFileOrConnectionStringStopsTheConstruction)
{
    tree.write(
        QStringLiteral("Suite/Orvane.Cfg/Orvane.ini"), "[Paths]\nHelpPath=h\n[DataProvider]\nConnStr=\n");
    EXPECT_EQ(failureOf([&] { make(); }),
        "EIniFileException: Database connection information not found in " + iniPath.toStdString()
            + " (DataProvider.ConnStr)");

    QFile::remove(iniPath);
    EXPECT_EQ(failureOf([&] { make(); }), "EIniFileException: Orvane.ini not found.");

    tree.write(QStringLiteral("Suite/Orvane.Cfg/Orvane.ini"), QByteArray(4096, '\0'));
    EXPECT_EQ(failureOf([&] { make(); }),
        "EIniFileException: Database connection information not found in " + iniPath.toStdString()
            + " (DataProvider.ConnStr)");
}

TEST_F(SettingsTest, AMissingConnectionStringKeepsTheSettingsReadBeforeIt)
{
    const auto ini = make();
    tree.write(QStringLiteral("Suite/Orvane.Cfg/Orvane.ini"),
        "[Paths]\nHelpPath=new help\n[Server]\nServerKey=NEW\n");
    ini->SetOverrideSettings(true);
    EXPECT_EQ(failureOf([&] { ini->SetOverrideSettings(false); }),
        "EIniFileException: Database connection information not found in " + iniPath.toStdString()
            + " (DataProvider.ConnStr)");
    EXPECT_EQ(ini->HelpFilePath(), QStringLiteral("new help"));
    EXPECT_EQ(ini->LogFilePath(), QString());
    EXPECT_FALSE(ini->PagingEnabled());
    EXPECT_EQ(ini->ServerKey(), QStringLiteral("NEW"));
    EXPECT_EQ(ini->LibPathUnexpanded(), QString());
    EXPECT_EQ(ini->ConnectionString(), QString());
}

TEST_F(SettingsTest, InDesignModeAMissingConnectionStringIsNoError)
{
    tree.write(QStringLiteral("Suite/Orvane.Cfg/Orvane.ini"), "[Paths]\nHelpPath=h\n");
    platform::Component designer;
    designer.setDesigning(true);
    const auto ini = make(&designer);
    EXPECT_EQ(ini->HelpFilePath(), QStringLiteral("h"));
    EXPECT_EQ(ini->ConnectionString(), QString());
}

TEST_F(SettingsTest, GuardedWritesAreRefusedAndChangeNothing)
{
    const auto ini = make();
    const PropertyStream before = [&] {
        ini->SetOverrideSettings(true);
        ini->SetOverrideIniFileName(true);
        PropertyStream all = ini->writeProperties();
        ini->SetOverrideIniFileName(false);
        ini->SetOverrideSettings(false);
        return all;
    }();
    const struct {
        std::function<void()> write;
        const char* failure;
    } cases[] = {
        { [&] { ini->SetConnectionString("x"); },
            "Exception: Cannot set ConnectionString when OverrideSettings is False" },
        { [&] { ini->SetHelpFilePath("x"); },
            "Exception: Cannot set HelpFilePath when OverrideSettings is False" },
        { [&] { ini->SetIsMobile(true); }, "Exception: Cannot set IsMobile when OverrideSettings is False" },
        { [&] { ini->SetLogFilePath("x"); },
            "Exception: Cannot set LogFilePath when OverrideSettings is False" },
        { [&] { ini->SetPagingEnabled(false); },
            "Exception: Cannot set PagingEnabled when OverrideSettings is False" },
        { [&] { ini->SetServerKey("x"); }, "Exception: Cannot set ServerKey when OverrideSettings is False" },
        { [&] { ini->SetLibPathUnexpanded("x"); },
            "Exception: Cannot set LibPathUnexpanded when OverrideSettings is False" },
        { [&] { ini->SetOrvaneIni(iniPath); },
            "Exception: Cannot set OrvaneIni when OverrideIniFileName is False" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureOf(c.write), c.failure);
        // Every stored value is as it was.
        ini->SetOverrideSettings(true);
        ini->SetOverrideIniFileName(true);
        EXPECT_EQ(ini->writeProperties(), before) << c.failure;
        ini->SetOverrideIniFileName(false);
        ini->SetOverrideSettings(false);
    }
    EXPECT_EQ(failureOf([&] { ini->setProperty("ServerKey", QStringLiteral("x")); }),
        "Exception: Cannot set ServerKey when OverrideSettings is False");
    EXPECT_EQ(ini->ServerKey(), QStringLiteral("KEY-1"));
}

TEST_F(SettingsTest, OverrideSettingsFreezesAndTurningItOffReadsTheFileAgain)
{
    const auto ini = make();
    ini->SetOverrideSettings(true);
    ini->SetConnectionString(QStringLiteral("Provider=SQLite;Data Source=other.db"));
    ini->SetHelpFilePath(QStringLiteral("help"));
    ini->SetLogFilePath(QStringLiteral("log"));
    ini->SetPagingEnabled(false);
    ini->SetIsMobile(true);
    ini->SetServerKey(QStringLiteral("K2"));
    ini->SetLibPathUnexpanded(QStringLiteral("/Lib"));
    EXPECT_EQ(ini->ConnectionString(), QStringLiteral("Provider=SQLite;Data Source=other.db"));
    EXPECT_TRUE(ini->IsMobile());
    EXPECT_EQ(ini->LibPath(), tree.temp.path() + QStringLiteral("/Lib"));

    // Frozen settings ignore a changed file.
    tree.write(QStringLiteral("Suite/Orvane.Cfg/Orvane.ini"), "[DataProvider]\nConnStr=Changed=1\n");
    ini->SetOverrideIniFileName(false);
    EXPECT_EQ(ini->ServerKey(), QStringLiteral("K2"));
    EXPECT_TRUE(ini->IsMobile());

    ini->SetOverrideSettings(false);
    EXPECT_EQ(ini->ConnectionString(), QStringLiteral("Changed=1"));
    EXPECT_EQ(ini->HelpFilePath(), QString());
    EXPECT_EQ(ini->ServerKey(), QString());
    EXPECT_FALSE(ini->PagingEnabled());
    EXPECT_TRUE(ini->IsMobile()) << "only the search detects a mobile installation again";
}

TEST_F(SettingsTest, OverrideIniFileNameLetsCodeNameTheFile)
{
    const QString other = tree.write(
        QStringLiteral("elsewhere/Site's.ini"), "[Server]\nServerKey=SITE\n[DataProvider]\nConnStr=B=2\n");
    const auto ini = make();
    ini->SetOverrideIniFileName(true);
    EXPECT_EQ(
        failureOf([&] { ini->SetOrvaneIni(tree.temp.filePath(QStringLiteral("elsewhere/Gone's.ini"))); }),
        "EIniFileException: File not found: '"
            + tree.temp.filePath(QStringLiteral("elsewhere/Gone''s.ini")).toStdString() + "'");
    EXPECT_EQ(failureOf([&] { ini->SetOrvaneIni(tree.temp.filePath(QStringLiteral("elsewhere"))); }),
        "EIniFileException: File not found: '" + tree.temp.filePath(QStringLiteral("elsewhere")).toStdString()
            + "'");
    EXPECT_EQ(ini->OrvaneIni(), iniPath);

    ini->SetOrvaneIni(tree.temp.filePath(QStringLiteral("ELSEWHERE/site's.INI")));
    EXPECT_EQ(ini->OrvaneIni(), other);
    EXPECT_EQ(ini->ServerKey(), QStringLiteral("SITE"));
    EXPECT_EQ(ini->ConnectionString(), QStringLiteral("B=2"));

    // With the settings frozen the named file is not read.
    ini->SetOverrideSettings(true);
    ini->SetOrvaneIni(iniPath);
    EXPECT_EQ(ini->ServerKey(), QStringLiteral("SITE"));
    ini->SetOverrideSettings(false);
    EXPECT_EQ(ini->ServerKey(), QStringLiteral("KEY-1"));

    // Turning the switch off searches again.
    ini->SetOrvaneIni(other);
    ini->SetOverrideIniFileName(false);
    EXPECT_EQ(ini->OrvaneIni(), iniPath);
    EXPECT_EQ(ini->ServerKey(), QStringLiteral("KEY-1"));
}

TEST_F(SettingsTest, TheOverlayIsAlwaysAllowedAndReadsNothing)
{
    const auto ini = make();
    tree.write(QStringLiteral("Suite/Orvane.Cfg/Orvane.ini"), "[DataProvider]\nConnStr=Changed=1\n");
    ini->SetConnectionStringOverlay(QStringLiteral("data source=;User ID=clerk"));
    EXPECT_EQ(ini->ConnectionStringOverlay(), QStringLiteral("data source=;User ID=clerk"));
    EXPECT_EQ(ini->ConnectionString(), QStringLiteral("Provider=SQLite;User ID=clerk"));
    EXPECT_EQ(ini->ServerKey(), QStringLiteral("KEY-1"));
}

TEST_F(SettingsTest, StoredPropertiesCarryOnlyWhatCodeTookOver)
{
    const auto ini = make();
    ini->SetConnectionStringOverlay(QStringLiteral("Workstation ID=WS1"));
    EXPECT_EQ(ini->writeProperties(),
        (PropertyStream { { "ConnectionStringOverlay", StoredValue::text("Workstation ID=WS1") } }));

    ini->SetOverrideSettings(true);
    ini->SetServerKey(QStringLiteral("K9"));
    EXPECT_EQ(ini->writeProperties(),
        (PropertyStream { { "OverrideSettings", StoredValue::boolean(true) },
            { "PagingEnabled", StoredValue::boolean(true) },
            { "ConnectionString",
                StoredValue::text("Provider=SQLite;Data Source=cfg.db;Workstation ID=WS1") },
            { "ConnectionStringOverlay", StoredValue::text("Workstation ID=WS1") },
            { "HelpFilePath", StoredValue::text("\\\\srv\\help\\suite.chm") },
            { "LogFilePath", StoredValue::text("/var/log/suite") }, { "ServerKey", StoredValue::text("K9") },
            { "LibPathUnexpanded", StoredValue::text("..\\Lib\\") } }));

    ini->SetOverrideSettings(false);
    ini->SetOverrideIniFileName(true);
    EXPECT_EQ(ini->writeProperties(),
        (PropertyStream { { "OverrideIniFileName", StoredValue::boolean(true) },
            { "OrvaneIni", StoredValue::text(iniPath) },
            { "ConnectionStringOverlay", StoredValue::text("Workstation ID=WS1") } }));
}

TEST_F(SettingsTest, LoadedFromAStoredDescriptionItSearchesWhenTheOwnerHasLoaded)
{
    const QString other = tree.write(
        QStringLiteral("site/Orvane.ini"), "[Server]\nServerKey=SITE\n[DataProvider]\nConnStr=B=2\n");
    platform::Component module;
    module.beginLoading();
    const auto frozen = make(&module);
    frozen->readProperties({ { "OverrideIniFileName", StoredValue::boolean(true) },
        { "OverrideSettings", StoredValue::boolean(true) }, { "ServerKey", StoredValue::text("STORED") },
        { "OrvaneIni", StoredValue::text(other) } });
    const auto named = make(&module);
    named->readProperties(
        { { "OverrideIniFileName", StoredValue::boolean(true) }, { "OrvaneIni", StoredValue::text(other) } });
    const auto searched = make(&module);
    EXPECT_EQ(searched->OrvaneIni(), QString());
    module.endLoading();

    EXPECT_EQ(frozen->OrvaneIni(), other);
    EXPECT_EQ(frozen->ServerKey(), QStringLiteral("STORED"));
    EXPECT_EQ(frozen->ConnectionString(), QString());
    EXPECT_EQ(named->OrvaneIni(), other);
    EXPECT_EQ(named->ServerKey(), QStringLiteral("SITE"));
    EXPECT_EQ(searched->OrvaneIni(), iniPath);
    EXPECT_EQ(searched->ServerKey(), QStringLiteral("KEY-1"));
}

TEST_F(SettingsTest, ASearchFailureWhileLoadingLeavesTheFileEmptyAndFailsTheOwner)
{
    QFile::remove(iniPath);
    platform::Component module;
    module.beginLoading();
    const auto ini = make(&module);
    EXPECT_EQ(failureOf([&] { module.endLoading(); }), "EIniFileException: Orvane.ini not found.");
    EXPECT_EQ(ini->OrvaneIni(), QString());
}

TEST_F(SettingsTest, LibraryPathExpansion)
{
    tree.mount("/dev/sdb1", QStringLiteral("Suite"), "ext4");
    const auto ini = make();
    const QString suite = tree.temp.filePath(QStringLiteral("Suite"));
    const struct {
        QString file;
        const char* value;
        QString expanded;
    } cases[] = {
        { iniPath, "..\\Lib\\", suite + "/Lib/" },
        { iniPath, "..\\Lib", suite + "/Lib" },
        { iniPath, "", suite + "/Orvane.Cfg/" },
        { iniPath, ".\\x\\..\\Lib", suite + "/Orvane.Cfg/Lib" },
        { iniPath, "\\Lib", suite + "/Lib" },
        { iniPath, "/Lib/Sub", suite + "/Lib/Sub" },
        { iniPath, "E:\\Lib", "E:/Lib" },
        { iniPath, "\\\\server\\share\\Lib", "//server/share/Lib" },
        { iniPath, "//server/share", "//server/share" },
        { "/Orvane.Cfg/Orvane.ini", "\\Lib", "/Lib" },
        { "/Orvane.Cfg/Orvane.ini", "../../Lib", "/Lib" },
        { "", "", tree.temp.filePath(QStringLiteral("cwd")) + "/" },
        { "", "Lib", tree.temp.filePath(QStringLiteral("cwd/Lib")) },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            ini->ExpandLibPath(c.file, QString::fromUtf8(c.value)).toStdString(), c.expanded.toStdString())
            << c.file.toStdString() << " + " << c.value;
    }
}

} // namespace
