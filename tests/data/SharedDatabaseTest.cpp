// One embedded database shared by several operating-system users through a group of their own:
// the record lock of one member refuses another member, is given up for them, and a member sees
// a killed member's lock as gone. The lock holders run as real other users (setpriv), so the test
// runs only as root.
#include "LockHolderProcess.h"
#include "QtPrinters.h"
#include "TempFolder.h"
#include "db/Connection.h"
#include "db/EmbeddedBackend.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const QString Key = QStringLiteral("K1aaaaaaaaaaaaaaaaaaaa");
// Members of the staff group; each user's own group is another, as on a real site.
constexpr gid_t Staff = 46100;
constexpr uid_t FirstUser = 46101;
constexpr uid_t SecondUser = 46102;

// The test lock holder started as `user` (own group of the same number, member of Staff).
class MemberLockHolder : public LockHolderProcess {
public:
    MemberLockHolder(uid_t user, const QString& databaseFile)
        : LockHolderProcess(databaseFile, Key,
            { QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(user),
                QStringLiteral("--regid=%1").arg(user), QStringLiteral("--groups=%1").arg(Staff),
                QStringLiteral("--") })
    {
    }
};

struct stat statOf(const QString& path)
{
    struct stat info { };
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info;
}

TEST(SharedDatabaseTest, MembersOfTheFilesGroupLockForEachOtherAndSeeAKilledMembersLockGo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs the lock holders as two other operating-system users, which needs root";
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "needs setpriv (util-linux) to run the lock holders as other users";

    // The site's set-up: a folder and a database file of the staff group, closed to others. The
    // folder is not set-group-ID, so the files the members make prove the program's own care.
    const mode_t previousMask = ::umask(022);
    TempFolder folder;
    const QByteArray nativeFolder = QFile::encodeName(folder.path());
    ASSERT_EQ(::chown(nativeFolder.constData(), 0, Staff), 0);
    ASSERT_EQ(::chmod(nativeFolder.constData(), 0770), 0);
    for (QFileInfo above(folder.path()); !above.isRoot(); above = QFileInfo(above.path()))
        if (!(statOf(above.path()).st_mode & S_IXOTH))
            GTEST_SKIP() << above.path().toStdString() << " is closed to other users";
    const QString file = folder.filePath(QStringLiteral("Shared.db"));
    db::embedded::createDatabaseFile(file);
    // Made on a thread of its own, which keeps no closed connection once it ends: the file is
    // left as the administrator's tool leaves it, with no log or shared-memory file of root's.
    std::thread([&] {
        db::Connection connection;
        connection.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + file);
        connection.open();
        connection.execSQL(QStringLiteral(
            "CREATE TABLE UAMODULES (MODULE VARCHAR(20), LEVEL VARCHAR(2), UniqueKey CHAR(22) PRIMARY KEY);"
            "INSERT INTO UAMODULES VALUES ('WDINTAKE', 'FA', 'K1aaaaaaaaaaaaaaaaaaaa')"));
    }).join();
    ASSERT_TRUE(QDir(file + QStringLiteral("-tempdb")).removeRecursively()); // the members make it
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 0, Staff), 0);
    ::umask(previousMask);

    {
        MemberLockHolder first(FirstUser, file);
        ASSERT_EQ(first.readLine(), QStringLiteral("locked"));
        const struct stat owners = statOf(file + QStringLiteral("-tempdb"));
        EXPECT_EQ(owners.st_uid, FirstUser);
        EXPECT_EQ(owners.st_gid, Staff);
        EXPECT_EQ(owners.st_mode & 07777, 02770u);
        EXPECT_EQ(statOf(file + QStringLiteral("-wal")).st_gid, Staff);
        EXPECT_EQ(statOf(file + QStringLiteral("-shm")).st_gid, Staff);

        MemberLockHolder refused(SecondUser, file);
        const QString refusal = refused.readLine();
        EXPECT_TRUE(refusal.contains(QStringLiteral("The record is already being edited.")))
            << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(QStringLiteral("Program Name: wardline-test-lock-holder")))
            << refusal.toStdString();

        EXPECT_EQ(first.tell("cancel"), QStringLiteral("done"));
        MemberLockHolder second(SecondUser, file);
        EXPECT_EQ(second.readLine(), QStringLiteral("locked"));
        EXPECT_EQ(second.tell("cancel"), QStringLiteral("done"));
        EXPECT_EQ(second.finish(), 0);
        EXPECT_EQ(first.finish(), 0);
    }

    MemberLockHolder killed(FirstUser, file);
    ASSERT_EQ(killed.readLine(), QStringLiteral("locked"));
    killed.kill();
    MemberLockHolder after(SecondUser, file);
    EXPECT_EQ(after.readLine(), QStringLiteral("locked"));
    const QStringList tokens = QDir(file + QStringLiteral("-tempdb")).entryList(QDir::Files);
    ASSERT_EQ(tokens.size(), 1) << "the killed member's owner file is removed";
    EXPECT_EQ(statOf(file + QStringLiteral("-tempdb/") + tokens.first()).st_uid, SecondUser);
    EXPECT_EQ(after.finish(), 0);
}

} // namespace
