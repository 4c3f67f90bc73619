#include "platform/Shell.h"

#include "QtPrinters.h"
#include "TempFolder.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QString probe()
{
    return qEnvironmentVariable("WARDLINE_BUILD_DIR") + "/bin/wardline-test-argument-probe";
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("PROBE_REPORT", report().toLocal8Bit());
        qputenv("PROBE_REPORT_PARTIAL", (report() + ".part").toLocal8Bit());
        program_ = folder_.filePath("WardIntake.exe");
        ASSERT_TRUE(QFile::copy(probe(), program_));
        QDir().mkpath(folder_.filePath("Work Folder"));
    }
    void TearDown() override
    {
        qunsetenv("PROBE_REPORT");
        qunsetenv("PROBE_REPORT_PARTIAL");
    }

    QString report() const { return folder_.filePath("report.txt"); }
    // What the started program said: its working folder, then one line per argument.
    QStringList waitForReport() const
    {
        QFile file(report());
        if (!QTest::qWaitFor([&] { return file.exists(); }, 10000))
            return { "no report" };
        file.open(QIODevice::ReadOnly);
        QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        lines.removeLast();
        return lines;
    }

    TempFolder folder_;
    QString program_;
};

TEST_F(ShellTest, StartsTheProgramWithSplitArgumentsInTheWorkingFolder)
{
    const int result = platform::shellOpen(program_, "jdoe  \"A B\" FA", folder_.filePath("Work Folder"));
    EXPECT_GT(result, 32);
    EXPECT_EQ(waitForReport(), QStringList({ folder_.filePath("Work Folder"), "jdoe", "A B", "FA" }));
}

TEST_F(ShellTest, FindsTheFileWhateverItsCaseAndTrailingBlanks)
{
    // A module's launch name keeps its trailing blank; the file on disk has neither.
    const int result = platform::shellOpen(folder_.path() + "/WARDINTAKE.EXE ", "jdoe FA", folder_.path());
    EXPECT_GT(result, 32);
    EXPECT_EQ(waitForReport(), QStringList({ folder_.path(), "jdoe", "FA" }));
}

TEST_F(ShellTest, TheWorkingFolderIsFoundLikeTheFile)
{
    EXPECT_GT(platform::shellOpen(program_, "", folder_.path() + "/work folder"), 32);
    EXPECT_EQ(waitForReport(), QStringList({ folder_.filePath("Work Folder") }));
}

TEST_F(ShellTest, BackslashesInTheFileNameAreFolderSeparators)
{
    QString windowsStyle = program_;
    windowsStyle.replace('/', '\\');
    EXPECT_GT(platform::shellOpen(windowsStyle, "x", folder_.path()), 32);
    EXPECT_EQ(waitForReport(), QStringList({ folder_.path(), "x" }));
}

TEST_F(ShellTest, FailuresAnswerTheOriginalErrorCodes)
{
    const QString notExecutable = folder_.write("Notes.exe", "#!/bin/sh\nexit 0\n");
    const QString garbage = folder_.write("Broken.exe", QByteArray(64, '\x01'));
    QFile::setPermissions(garbage, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    struct Case {
        QString file;
        QString folder;
        int expected;
    };
    const Case cases[] = {
        { folder_.filePath("Missing.exe"), folder_.path(), platform::Shell::FileNotFound },
        { folder_.filePath("No Such Folder/WardIntake.exe"), folder_.path(), platform::Shell::PathNotFound },
        { program_, folder_.filePath("No Such Folder"), platform::Shell::PathNotFound },
        { notExecutable, folder_.path(), platform::Shell::AccessDenied },
        { folder_.filePath("Work Folder"), folder_.path(), platform::Shell::AccessDenied },
        { garbage, folder_.path(), platform::Shell::BadFormat },
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::shellOpen(c.file, "", c.folder), c.expected) << qPrintable(c.file);
    EXPECT_FALSE(QFile::exists(report()));
}

// A starter that records instead of starting, to see exactly what the shell hands on.
class RecordingStarter : public platform::ProcessStarter {
public:
    Failure start(const QString& program, const QStringList& arguments, const QString& workingFolder) override
    {
        calls << (QStringList { program, workingFolder } + arguments);
        return {};
    }
    QList<QStringList> calls;
};

TEST_F(ShellTest, AnEmptyFolderMeansTheCurrentOneAndABareNameIsSearchedOnThePath)
{
    platform::RealFileSystem files;
    RecordingStarter starter;
    platform::Shell shell(files, starter);
    EXPECT_EQ(shell.open("sh", "-c \"exit 0\"", " "), platform::Shell::Started);
    ASSERT_EQ(starter.calls.size(), 1);
    EXPECT_TRUE(starter.calls[0][0].endsWith("/sh"));
    EXPECT_EQ(starter.calls[0].mid(1), QStringList({ "", "-c", "exit 0" }));
}

} // namespace
