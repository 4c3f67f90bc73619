#include "config/ConfigFileSearch.h"

#include "SuiteTree.h"
#include "config/EIniFileException.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using config::ConfigFileNames;

std::string locate(const SuiteTree& tree, const ConfigFileNames& names = ConfigFileNames::settings())
{
    try {
        return config::locateConfigFile(tree.environment(), names).toStdString();
    } catch (const EIniFileException& e) {
        return "error: " + e.message().toStdString();
    }
}

std::string in(const SuiteTree& tree, const char* relative)
{
    return tree.temp.filePath(QString::fromUtf8(relative)).toStdString();
}

TEST(ConfigFileSearchTest, MobileFileWinsOverEveryConfigurationFolder)
{
    SuiteTree tree(QStringLiteral("Suite/Orvane.App/bin"));
    tree.write(QStringLiteral("Suite/Orvane.Cfg/Orvane.ini"));
    tree.write(QStringLiteral("cwd/Orvane.Cfg/Orvane.ini"));
    tree.write(QStringLiteral("Suite/Orvane.App/bin/FIELDER.INI"));
    EXPECT_TRUE(config::isMobileInstallation(tree.environment(), ConfigFileNames::settings()));
    EXPECT_EQ(locate(tree), in(tree, "Suite/Orvane.App/bin/FIELDER.INI"));
    EXPECT_EQ(locate(tree, ConfigFileNames::crashReport()), in(tree, "Suite/Orvane.App/bin/FIELDER.INI"));
}

TEST(ConfigFileSearchTest, ConfigurationFolderBesideTheMarkerInAnyLetterCase)
{
    const struct {
        const char* program;
        const char* file;
    } cases[] = {
        { "Apps/Orvane.App/Suite", "Apps/Orvane.Cfg/Orvane.ini" },
        { "Apps/orvane.app/Suite/deeper", "Apps/orvane.cfg/ORVANE.INI" },
        { "Apps/ORVANE.APP", "Apps/Orvane.Cfg/Orvane.ini" },
        { "Apps/Orvane.App/x/ORVANE.APP/y", "Apps/Orvane.Cfg/Orvane.ini" },
        // The marker is found inside a name too, as the original search does.
        { "Apps/MyOrvane.Apps/bin", "Apps/MyOrvane.Cfg/Orvane.ini" },
    };
    for (const auto& c : cases) {
        SuiteTree tree(QString::fromUtf8(c.program));
        tree.write(QString::fromUtf8(c.file));
        tree.write(QStringLiteral("cwd/Orvane.Cfg/Orvane.ini"));
        EXPECT_EQ(locate(tree), in(tree, c.file)) << c.program;
        EXPECT_EQ(locate(tree, ConfigFileNames::crashReport()), in(tree, c.file)) << c.program;
        EXPECT_FALSE(config::isMobileInstallation(tree.environment(), ConfigFileNames::settings()));
    }
}

TEST(ConfigFileSearchTest, WithoutTheMarkerTheCurrentFolderComesFirst)
{
    SuiteTree tree(QStringLiteral("opt/wardline/bin"), QStringLiteral("work"));
    tree.mount("/dev/sda2", QStringLiteral("opt"), "ext4");
    tree.write(QStringLiteral("opt/Orvane.Cfg/Orvane.ini"));
    tree.write(QStringLiteral("work/orvane.cfg/orvane.ini"));
    EXPECT_EQ(locate(tree), in(tree, "work/orvane.cfg/orvane.ini"));

    // Then the root of the file system that holds the program.
    QFile::remove(tree.temp.filePath(QStringLiteral("work/orvane.cfg/orvane.ini")));
    EXPECT_EQ(locate(tree), in(tree, "opt/Orvane.Cfg/Orvane.ini"));
}

TEST(ConfigFileSearchTest, TheScanWalksFixedAndNetworkFileSystemsInMountOrder)
{
    SuiteTree tree(QStringLiteral("prog"));
    tree.mount("/dev/sda1", QStringLiteral("disk1"), "ext4");
    tree.mount("/dev/sdb1", QStringLiteral("stick"), "vfat", true);
    tree.mount("/dev/sr0", QStringLiteral("cdrom"), "iso9660");
    tree.mount("proc", QStringLiteral("proc"), "proc");
    tree.mount("srv:/export", QStringLiteral("net"), "nfs4");
    tree.mount("/dev/sda3", QStringLiteral("disk2"), "xfs");
    for (const char* holder : { "stick/", "cdrom/", "proc/", "" })
        tree.write(QString::fromUtf8(holder) + QStringLiteral("Orvane.Cfg/Orvane.ini"));
    tree.write(QStringLiteral("disk2/ORVANE.CFG/Orvane.INI"));
    tree.write(QStringLiteral("net/Orvane.Cfg/Orvane.ini"));

    // The tree's own root holds a file, but it is candidate two only for programs on it: "prog" is.
    EXPECT_EQ(locate(tree), in(tree, "Orvane.Cfg/Orvane.ini"));
    QFile::remove(tree.temp.filePath(QStringLiteral("Orvane.Cfg/Orvane.ini")));
    EXPECT_EQ(locate(tree), in(tree, "net/Orvane.Cfg/Orvane.ini"));
    QFile::remove(tree.temp.filePath(QStringLiteral("net/Orvane.Cfg/Orvane.ini")));
    EXPECT_EQ(locate(tree), in(tree, "disk2/ORVANE.CFG/Orvane.INI"));
    QFile::remove(tree.temp.filePath(QStringLiteral("disk2/ORVANE.CFG/Orvane.INI")));
    EXPECT_EQ(locate(tree), "error: Orvane.ini not found.");
    EXPECT_EQ(locate(tree, ConfigFileNames::crashReport()), "error: ORVANE.INI not found.");
}

TEST(ConfigFileSearchTest, AFolderOfTheFileNameIsNoFile)
{
    SuiteTree tree(QStringLiteral("prog"));
    QDir().mkpath(tree.temp.filePath(QStringLiteral("prog/Fielder.ini")));
    QDir().mkpath(tree.temp.filePath(QStringLiteral("cwd/Orvane.Cfg/Orvane.ini")));
    EXPECT_FALSE(config::isMobileInstallation(tree.environment(), ConfigFileNames::settings()));
    EXPECT_EQ(locate(tree), "error: Orvane.ini not found.");
}

// Answers the mobile file once, then finds it gone.
class VanishingFileSystem : public platform::RealFileSystem {
public:
    using platform::RealFileSystem::RealFileSystem;
    QString resolve(const QString& path) const override
    {
        if (path.endsWith(QLatin1String("ini"), Qt::CaseInsensitive)
            && path.contains(QLatin1String("FIELDER"), Qt::CaseInsensitive) && asked_++ > 0)
            return {};
        return platform::RealFileSystem::resolve(path);
    }

private:
    mutable int asked_ = 0;
};

TEST(ConfigFileSearchTest, MobileFileGoneAtItsSecondCheck)
{
    for (const auto& [names, message] :
        { std::pair { ConfigFileNames::settings(), "error: Fielder.ini not found" },
            std::pair { ConfigFileNames::crashReport(), "error: FIELDER.INI not found" } }) {
        SuiteTree tree(QStringLiteral("prog"));
        tree.write(QStringLiteral("prog/Fielder.ini"));
        config::SearchEnvironment environment = tree.environment();
        environment.fileSystem
            = std::make_shared<VanishingFileSystem>(tree.temp.filePath(QStringLiteral("cwd")));
        try {
            config::locateConfigFile(environment, names);
            ADD_FAILURE() << message;
        } catch (const EIniFileException& e) {
            EXPECT_EQ("error: " + e.message().toStdString(), message);
        }
    }
}

} // namespace
