// One process at a time on an account's kept files: a second one, or a second lock in the
// same process, is refused while the first lives and let in once it ends, however it ends.

#include "FileContents.h"
#include "HelperProcess.h"
#include "app/AccountLock.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>

using namespace cobblewick;

namespace {

// The user id every lock here is taken for unless another is given; the lock is per user, so
// another id on the same folder is a separate lock.
const QString kUser = QStringLiteral("u-1");

// True only when the lock was found already held: no lock came back and no failure was told. Any
// lock it does get lives only in `taken`, which ends on return.
bool held(const QString &folder, const QString &userId = kUser)
{
    const AccountLock::Taken taken = AccountLock::take(folder, userId);
    // A failure means the lock could not even be tried, so the false returned is not a free lock;
    // the warning tells the two apart in the log.
    if (taken.failure)
        qWarning("the lock could not be tried: %s", qPrintable(*taken.failure));
    return !taken.lock && !taken.failure;
}

} // namespace

class TestAccountLock : public QObject {
    Q_OBJECT

private slots:
    // The holder either ends by itself, when its input closes and its read loop sees EOF, or is
    // killed with SIGKILL and can do nothing itself; both must free the lock.
    void anotherProcessIsRefusedUntilItEnds_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("it ends") << false;
        QTest::newRow("it is killed") << true;
    }

    void anotherProcessIsRefusedUntilItEnds()
    {
        QFETCH(bool, killed);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("kept"));
        testing::HelperProcess holder(QStringLiteral(HOLD_ACCOUNT_LOCK_PATH), {folder, kUser});
        // Waiting for "held" makes sure the helper has the lock before this process tries it.
        QCOMPARE(holder.readLine(), QByteArray("held\n"));
        QVERIFY(held(folder));
        // The same folder for "u-2" is free while "u-1" is held, so held() takes it and returns
        // false.
        QVERIFY(!held(folder, QStringLiteral("u-2")));

        if (killed)
            holder.kill();
        else
            holder.closeInput();
        const int status = holder.wait();
        QVERIFY(killed ? WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL : WIFEXITED(status));
        QVERIFY(!held(folder));
    }

    // A move hands the lock over: only the last holder's end lets the next one in.
    void aSecondLockInTheSameProcessIsRefused()
    {
        QTemporaryDir dir;
        std::optional<AccountLock> first = AccountLock::take(dir.path(), kUser).lock;
        QVERIFY(first);
        QVERIFY(held(dir.path()));
        // Moving the lock out and resetting the emptied optional must not free it: the lock stays
        // held through `moved`.
        AccountLock moved = std::move(*first);
        first.reset();
        QVERIFY(held(dir.path()));
        std::optional<AccountLock> second = AccountLock::take(dir.path(), QStringLiteral("u-2")).lock;
        QVERIFY(second);
        // Assigning over `moved` ends the "u-1" lock it held and keeps the "u-2" one, so "u-1" is
        // free and "u-2" held.
        moved = std::move(*second);
        QVERIFY(!held(dir.path()));
        QVERIFY(held(dir.path(), QStringLiteral("u-2")));

        struct stat status { };
        QCOMPARE(::stat(QFile::encodeName(AccountLock::path(dir.path(), kUser)).constData(), &status), 0);
        // The lock file is readable and writable by its owner only.
        QCOMPARE(status.st_mode & 0777, mode_t(0600));
    }

    void aLockThatCannotBeTriedIsTold()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("kept"));
        // With a file where the folder should be, the folder cannot be made, so taking the lock
        // fails with a told reason instead of being reported as held.
        QVERIFY(testing::replaceByFile(folder));
        const AccountLock::Taken taken = AccountLock::take(folder, kUser);
        QVERIFY(!taken.lock);
        QCOMPARE(taken.failure, QStringLiteral("the folder %1 cannot be made").arg(folder));
    }
};

QTEST_GUILESS_MAIN(TestAccountLock)
#include "tst_account_lock.moc"
