#include "platform/VersionRecord.h"

#include "QtPrinters.h"
#include "TempFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

namespace {

QString probe()
{
    return qEnvironmentVariable("WARDLINE_BUILD_DIR") + "/bin/wardline-test-argument-probe";
}

void expectNothingAvailable(const platform::VersionRecord& record)
{
    EXPECT_FALSE(record.hasRecord());
    EXPECT_EQ(record.productName(), "Value Not Available");
    EXPECT_EQ(record.fileDescription(), "Value Not Available");
    EXPECT_EQ(record.fileVersion(), "Value Not Available");
}

TEST(VersionRecordTest, ReadsTheRecordTheBuildEmbedded)
{
    const platform::VersionRecord record(probe());
    EXPECT_TRUE(record.hasRecord());
    EXPECT_EQ(record.productName(), "Wardline \"Test\" Suite");
    EXPECT_EQ(record.fileDescription(), "Argument probe\\for tests");
    EXPECT_EQ(record.fileVersion(), "4.6.11.0007");
    EXPECT_EQ(record.value("OriginalFilename"), "wardline-test-argument-probe");
    EXPECT_EQ(record.value("NoSuchString"), "Value Not Available");
}

TEST(VersionRecordTest, FilesWithoutARecordAnswerValueNotAvailable)
{
    TempFolder folder;
    expectNothingAvailable(platform::VersionRecord(QCoreApplication::applicationFilePath()));
    expectNothingAvailable(platform::VersionRecord(folder.filePath("missing")));
    expectNothingAvailable(platform::VersionRecord(folder.write("text.exe", "just some text")));
    expectNothingAvailable(platform::VersionRecord(folder.path()));
}

TEST(VersionRecordTest, ADamagedFileIsReadSafely)
{
    QFile file(probe());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    TempFolder folder;
    // Cut short anywhere, the file is no longer readable as a whole: never a crash, never garbage.
    for (const qsizetype length :
        { qsizetype(4), qsizetype(20), qsizetype(63), qsizetype(64), whole.size() / 2, whole.size() - 1 })
        expectNothingAvailable(platform::VersionRecord(folder.write("cut.exe", whole.left(length))));

    // Section headers pointing past the end of the file.
    QByteArray damaged = whole;
    const quint64 farAway = 0x7fffffffffffULL;
    std::memcpy(damaged.data() + 0x28, &farAway, sizeof farAway);
    expectNothingAvailable(platform::VersionRecord(folder.write("damaged.exe", damaged)));
}

TEST(VersionRecordTest, SectionContentsNeedTheTagAndCompletePairs)
{
    using platform::VersionRecord;
    EXPECT_TRUE(VersionRecord::parseSection(QByteArray("OTHER\0ProductName\0X\0", 21)).isEmpty());
    const auto values
        = VersionRecord::parseSection(QByteArray("WARDLINE-VERSION-1\0ProductName\0X\0FileVersion", 44));
    EXPECT_EQ(values.value("ProductName"), "X");
    EXPECT_FALSE(values.contains("FileVersion"));
}

} // namespace
