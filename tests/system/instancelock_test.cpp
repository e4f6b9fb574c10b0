// The one-instance lock: stale locks of every kind are taken over, a live holder is respected,
// and a lock that cannot be made says why.

#include "store/folders.h"
#include "support/immutablefile.h"
#include "system/instancelock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <gtest/gtest.h>

using namespace tarvex;

namespace {

// Every test in this file uses this one lock file in the settings folder, so each stale-lock case
// overwrites what the previous case left there.
QString LockPath()
{
    return AppFolder("Settings") + "tarvex.lock";
}

// Replaces the lock file with exactly the given bytes, creating the settings folder first. An
// ASSERT_TRUE inside this void helper ends only the helper, not the calling test.
void WriteLock(const QByteArray& content)
{
    QDir().mkpath(AppFolder("Settings"));
    QFile file(LockPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

TEST(InstanceLock, StaleLocksAreTakenOver)
{
    const QByteArray thisHost = QSysInfo::machineHostName().toUtf8();
    // A lock file's first line is a process id, then a name and a host, as the well-formed cases
    // show. Each case is taken over, and the note names the fragment that the single note from
    // Acquire must contain.
    struct TCase {
        const char* what;
        QByteArray content;
        const char* note; // nullptr: taken over without a word (a dead process of this host)
    } cases[] = {
        {"empty", "", "cannot be read"},
        {"NUL bytes", QByteArray(64, '\0'), "cannot be read"},
        {"not a lock", "garbage\n", "cannot be read"},
        {"another host", "4242\ntarvex\nsome-other-host\n", "host \"some-other-host\""},
        {"a dead process here", "2147483600\ntarvex\n" + thisHost + "\n", nullptr},
    };
    // The cases share the lock file and run in order. After each takeover the file's first line
    // must be this process's id, which is how a later run would see the lock as held.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteLock(c.content);
        TInstanceLock lock(LockPath());
        ASSERT_EQ(lock.Acquire(), TInstanceLock::TResult::Acquired) << lock.Problem().toStdString();
        if (c.note) {
            ASSERT_EQ(lock.Notes().size(), 1);
            EXPECT_TRUE(lock.Notes()[0].contains(c.note)) << lock.Notes()[0].toStdString();
        } else {
            EXPECT_TRUE(lock.Notes().isEmpty());
        }
        QFile file(LockPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readLine().trimmed() ==
                    QByteArray::number(QCoreApplication::applicationPid()))
            << "the lock is ours now";
    }
}

TEST(InstanceLock, ALiveHolderKeepsItsLock)
{
    // Both locks live in this one running process, so the holder the second lock finds is alive.
    TInstanceLock first(LockPath());
    ASSERT_EQ(first.Acquire(), TInstanceLock::TResult::Acquired);
    TInstanceLock second(LockPath());
    EXPECT_EQ(second.Acquire(), TInstanceLock::TResult::HeldElsewhere);
}

TEST(InstanceLock, ALockThatCannotBeMadeSaysWhy)
{
    // A file where the folder should be.
    {
        QDir().mkpath(THomeFolder::Path());
        // AppFolder ends in a separator, and chopped(1) drops it. A plain file then takes the
        // folder's name, so creating Settings beneath it fails with "Not a directory".
        QFile file(AppFolder("Blocked").chopped(1));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    TInstanceLock underAFile(AppFolder("Blocked") + "Settings/tarvex.lock");
    EXPECT_EQ(underAFile.Acquire(), TInstanceLock::TResult::Failed);
    EXPECT_TRUE(underAFile.Problem().contains("Cannot create the folder") &&
                underAFile.Problem().contains("Not a directory"))
        << underAFile.Problem().toStdString();

    // A folder nobody may write into.
    QDir().mkpath(AppFolder("Settings"));
    // Makes the settings folder unwritable. When that cannot be done, the rest of the test is
    // skipped.
    test::TReadOnlyFile readOnly(AppFolder("Settings").chopped(1));
    if (!readOnly.IsReadOnly())
        GTEST_SKIP() << "running as root without the right to make a folder immutable";
    TInstanceLock lock(LockPath());
    EXPECT_EQ(lock.Acquire(), TInstanceLock::TResult::Failed);
    // Either of two system error texts may be reported, so both are accepted, but the path must
    // always be named.
    EXPECT_TRUE(lock.Problem().contains(LockPath()) &&
                (lock.Problem().contains("Permission denied") ||
                 lock.Problem().contains("Operation not permitted")))
        << lock.Problem().toStdString();
}

} // namespace
