#include "config/TOvCustomConfigInfo.h"

#include "SuiteTree.h"
#include "platform/Exception.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMap>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

// A connection library held in memory: program -> column -> value; a program whose row says to
// use the initial values maps to an empty column list.
class LibraryConfigInfo : public TOvCustomConfigInfo {
public:
    using TOvCustomConfigInfo::TOvCustomConfigInfo;

    QMap<QString, QMap<QString, QString>> rows;
    QStringList asked;

    void GetProgramList(QStringList& APrograms) override { APrograms = rows.keys(); }

protected:
    QString GetProgramValue(
        const QString& AProgramID, const QString& AFieldName, const QString& ADefault) override
    {
        asked.append(AProgramID + QLatin1Char('.') + AFieldName + QLatin1Char('|') + ADefault);
        if (!rows.contains(AProgramID))
            return {};
        const QMap<QString, QString>& row = rows[AProgramID];
        return row.isEmpty() ? ADefault : row.value(AFieldName);
    }
};

class ConfigInfoTest : public ::testing::Test {
protected:
    SuiteTree tree { QStringLiteral("Orvane.App") };
    QString iniPath = tree.write(QStringLiteral("Orvane.Cfg/Orvane.ini"),
        "[Paths]\nHelpPath=help.chm\nLogPath=suite.log\n[DataProvider]\nConnStr=Provider=SQLite;Data "
        "Source=cfg.db\n");

    std::unique_ptr<LibraryConfigInfo> make(QObject* owner = nullptr)
    {
        auto info = std::make_unique<LibraryConfigInfo>(owner, tree.environment());
        info->rows[QStringLiteral("Cfg")] = {};
        info->rows[QStringLiteral("EmpMast")] = {
            { QStringLiteral("ConnString"), QStringLiteral("Provider=SQLite;Data Source=emp.db;Password=x") },
            { QStringLiteral("HelpFile"), QStringLiteral("emp.chm") },
            { QStringLiteral("LogFile"), QString() }
        };
        return info;
    }
};

TEST_F(ConfigInfoTest, PerProgramValues)
{
    const auto info = make();
    info->SetConnectionStringOverlay(QStringLiteral("Password=;User ID=clerk"));
    const struct {
        const char* program;
        const char* connection;
        const char* help;
        const char* log;
    } cases[] = {
        { "Cfg", "Provider=SQLite;Data Source=cfg.db;User ID=clerk", "help.chm", "suite.log" },
        { "EmpMast", "Provider=SQLite;Data Source=emp.db;User ID=clerk", "emp.chm", "" },
        { "Unknown", "", "", "" },
    };
    for (const auto& c : cases) {
        const QString program = QString::fromUtf8(c.program);
        EXPECT_EQ(info->GetConnectString(program).toStdString(), c.connection) << c.program;
        EXPECT_EQ(info->GetHelpPath(program).toStdString(), c.help) << c.program;
        EXPECT_EQ(info->GetLogPath(program).toStdString(), c.log) << c.program;
    }
    // The default handed to the library is the merged connection string and the file's paths.
    EXPECT_EQ(info->asked.first(),
        QStringLiteral("Cfg.ConnString|Provider=SQLite;Data Source=cfg.db;User ID=clerk"));
    EXPECT_EQ(info->asked.at(1), QStringLiteral("Cfg.HelpFile|help.chm"));
    EXPECT_EQ(info->asked.at(2), QStringLiteral("Cfg.LogFile|suite.log"));
}

TEST_F(ConfigInfoTest, NoLookupWithoutProgramOrConnectionString)
{
    const auto info = make();
    EXPECT_EQ(info->GetConnectString(QString()), QString());
    EXPECT_EQ(info->GetHelpPath(QString()), QString());
    EXPECT_EQ(info->GetLogPath(QString()), QString());

    info->SetOverrideSettings(true);
    info->SetConnectionString(QString());
    EXPECT_EQ(info->GetConnectString(QStringLiteral("Cfg")), QString());
    EXPECT_EQ(info->GetHelpPath(QStringLiteral("Cfg")), QString());
    EXPECT_EQ(info->GetLogPath(QStringLiteral("Cfg")), QString());
    EXPECT_TRUE(info->asked.isEmpty());

    QStringList programs { QStringLiteral("old") };
    info->GetProgramList(programs);
    EXPECT_EQ(programs, (QStringList { "Cfg", "EmpMast" }));
}

TEST_F(ConfigInfoTest, SkipLookupsOnlyInDesignModeAndSharedByAllInstances)
{
    const auto running = make();
    running->SetSkipLookups(true);
    EXPECT_FALSE(running->SkipLookups());

    platform::Component designer;
    designer.setDesigning(true);
    const auto first = make(&designer);
    const auto second = make(&designer);
    EXPECT_FALSE(first->SkipLookups());
    first->SetSkipLookups(true);
    EXPECT_TRUE(second->SkipLookups());
    EXPECT_FALSE(running->SkipLookups());
    EXPECT_TRUE(first->writeProperties().isEmpty());
    second->SetSkipLookups(false);
    EXPECT_FALSE(first->SkipLookups());
}

TEST_F(ConfigInfoTest, LookupErrorsAreAskedAboutInDesignModeOnly)
{
    const auto failure = std::make_exception_ptr(std::runtime_error("Invalid object name 'ConnectLib'."));
    QStringList questions;
    const auto running = make();
    running->setLookupErrorQuestion([&](const QString& text) {
        questions.append(text);
        return true;
    });
    EXPECT_FALSE(running->HandleLookupError(failure));
    EXPECT_TRUE(questions.isEmpty());

    platform::Component designer;
    designer.setDesigning(true);
    const auto designed = make(&designer);
    for (const bool yes : { false, true }) {
        designed->setLookupErrorQuestion([&](const QString& text) {
            questions.append(text);
            return yes;
        });
        EXPECT_TRUE(designed->HandleLookupError(failure));
        EXPECT_EQ(designed->SkipLookups(), yes);
    }
    EXPECT_EQ(questions,
        QStringList(2,
            QStringLiteral("Exception: Invalid object name 'ConnectLib'.\n\n"
                           "Do you want to skip similar lookup operations?")));
    designed->SetSkipLookups(false);
}

TEST_F(ConfigInfoTest, TheDefaultQuestionIsAYesNoErrorBox)
{
    platform::Component designer;
    designer.setDesigning(true);
    const auto designed = make(&designer);
    QString shown;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        shown = box->text();
        icon = box->icon();
        box->button(QMessageBox::Yes)->click();
    });
    answer.start(10);
    EXPECT_TRUE(
        designed->HandleLookupError(std::make_exception_ptr(Exception(QStringLiteral("Login failed")))));
    EXPECT_EQ(
        shown, QStringLiteral("Exception: Login failed\n\nDo you want to skip similar lookup operations?"));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_TRUE(designed->SkipLookups());
    designed->SetSkipLookups(false);
}

} // namespace
