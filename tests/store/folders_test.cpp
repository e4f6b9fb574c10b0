#include "store/folders.h"

#include <QDir>
#include <QFile>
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
    const QByteArray header = wave.read(12);
    EXPECT_TRUE(header.startsWith("RIFF") && header.endsWith("WAVE"));

    for (const QString& path : {DefaultAlarmOnImagePath(), DefaultAlarmOffImagePath()}) {
        const QImage image(path);
        EXPECT_EQ(image.size(), QSize(16, 16)) << path.toStdString();
    }
}

TEST(Folders, ExistingFilesAreNeverReplaced)
{
    QDir().mkpath(AppFolder("Media"));
    QFile own(DefaultAlertSoundPath());
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("my own sound");
    own.close();
    CreateFolders();
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    EXPECT_EQ(own.readAll(), "my own sound");
}

TEST(Folders, HomeArgumentOverridesEverything)
{
    EXPECT_EQ(THomeFolder::HomeArgument({"tarvex", "--home", "/tmp/x"}), "/tmp/x");
    EXPECT_EQ(THomeFolder::HomeArgument({"tarvex", "--demo", "--home=/tmp/y"}), "/tmp/y");
    EXPECT_EQ(THomeFolder::HomeArgument({"tarvex", "--home"}), "");
    EXPECT_EQ(THomeFolder::Resolve({"tarvex", "--home", "/tmp/x/../z"}), "/tmp/z");
    EXPECT_TRUE(AppFolder("Logs").endsWith("/Logs/"));
}
