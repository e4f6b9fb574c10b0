/*
 * Checks how the program sets up its folders and finds its files. CreateFolders makes the standard
 * folders under the home folder and writes default files: an alert sound, two alarm images and a
 * demo text. It writes a file only when the file is missing or damaged, and it never writes over a
 * file the user made. THomeFolder takes the home folder from a --home argument and resolves that
 * path. LibraryPath chooses the path a library is loaded from. The tests share the home folder and
 * call CreateFolders many times, so each call has to leave a complete setup that a later call can
 * repeat.
 */
#include "store/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

using namespace tarvex;

TEST(Folders, CreateFoldersWritesTheDefaultFiles)
{
    CreateFolders();
    for (const char* name : {"Settings", "Reports", "Logs", "InOut", "Media", "Images"})
        EXPECT_TRUE(QDir(AppFolder(name)).exists()) << name;
    EXPECT_FALSE(QDir(AppFolder("Database")).exists()) << "the database folder comes with its file";

    QFile wave(DefaultAlertSoundPath());
    ASSERT_TRUE(wave.open(QIODevice::ReadOnly));
    // A WAVE file starts with "RIFF", then four size bytes, then "WAVE", so its first 12 bytes
    // hold both marks.
    const QByteArray header = wave.read(12);
    EXPECT_TRUE(header.startsWith("RIFF") && header.endsWith("WAVE"));

    for (const QString& path : {DefaultAlarmOnImagePath(), DefaultAlarmOffImagePath()}) {
        const QImage image(path);
        EXPECT_EQ(image.size(), QSize(16, 16)) << path.toStdString();
    }
}

TEST(Folders, ExistingFilesAreNeverReplaced)
{
    // The folder is made first so that the user's own file can be written before CreateFolders
    // runs.
    QDir().mkpath(AppFolder("Media"));
    QFile own(DefaultAlertSoundPath());
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("my own sound");
    own.close();
    CreateFolders();
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    EXPECT_EQ(own.readAll(), "my own sound");
}

TEST(Folders, DamagedDefaultFilesAreWrittenAgain)
{
    CreateFolders();
    // content gives an empty array when the file cannot be opened, so the ASSERT_GT below also
    // fails on a missing file.
    const auto content = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QString demoText = THomeFolder::Path() + "/Messages.txt";
    struct TCase {
        const char* what;
        QString path;
        int keptBytes; // what a full disk left of the file
    } cases[] = {
        {"sound cut short", DefaultAlertSoundPath(), 8192},
        {"sound without its header", DefaultAlertSoundPath(), 6},
        {"empty picture", DefaultAlarmOnImagePath(), 0},
        {"picture cut short", DefaultAlarmOffImagePath(), 40},
        {"empty demo text", demoText, 0},
    };
    // The cases run one after another on the same files, so each one reads the copy that the
    // previous CreateFolders restored.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray whole = content(c.path);
        // The cut must really shorten the file, or the test would show nothing.
        ASSERT_GT(whole.size(), c.keptBytes);
        QFile file(c.path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(whole.left(c.keptBytes));
        file.close();
        CreateFolders();
        EXPECT_EQ(content(c.path), whole);
    }
}

TEST(Folders, ANewHomeFolderIsPrivate)
{
    THomeFolder::Set(THomeFolder::Path() + "/new/home");
    CreateFolders();
    // In Qt's permission flags, 0x7000 is the owner's read, write and execute bits and 0x0077 is
    // those of the group and others, so the mask requires every owner bit and none for anyone
    // else.
    EXPECT_EQ(int(QFileInfo(THomeFolder::Path()).permissions() & 0x7077), 0x7000) << "owner only";

    // An existing home keeps its mode.
    THomeFolder::Set(THomeFolder::Path() + "/..");
    // This folder already exists after the first CreateFolders, so its mode is recorded here and
    // must come through unchanged.
    const QFile::Permissions open = QFileInfo(THomeFolder::Path()).permissions();
    CreateFolders();
    EXPECT_EQ(QFileInfo(THomeFolder::Path()).permissions(), open);
}

TEST(Folders, HomeArgumentOverridesEverything)
{
    EXPECT_EQ(THomeFolder::HomeArgument({"tarvex", "--home", "/tmp/x"}), "/tmp/x");
    EXPECT_EQ(THomeFolder::HomeArgument({"tarvex", "--demo", "--home=/tmp/y"}), "/tmp/y");
    // A trailing --home with no value gives an empty string.
    EXPECT_EQ(THomeFolder::HomeArgument({"tarvex", "--home"}), "");
    // Resolve also cleans the path, folding "x/.." away.
    EXPECT_EQ(THomeFolder::Resolve({"tarvex", "--home", "/tmp/x/../z"}), "/tmp/z");
    EXPECT_TRUE(AppFolder("Logs").endsWith("/Logs/"));
}

TEST(Folders, ALibraryIsTakenFromTheSettingThenBesideTheProgramThenFromTheInstall)
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    // The test program's own file name serves as a library that is sure to exist beside the
    // program.
    const QString besideProgram = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    EXPECT_EQ(LibraryPath("/opt/drivers", "libdorrel.so"), "/opt/drivers/libdorrel.so")
        << "a configured folder wins, even when the file is missing there";
    EXPECT_EQ(LibraryPath("", besideProgram), programFolder + "/" + besideProgram);
    // Nowhere: the error names the folder beside the program.
    EXPECT_EQ(LibraryPath("", "libnowhere-tarvex.so"), programFolder + "/libnowhere-tarvex.so");
}
