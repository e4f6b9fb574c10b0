// The about window, the splash made from it, and the manual that "&Help" opens.

#include "ui/aboutform.h"
#include "ui/helpfile.h"

#include "store/folders.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tarvex;

namespace {

TEST(AboutForm, TheSplashShowsTheStartUpStatus)
{
    TfrmAbout about;
    EXPECT_EQ(about.windowTitle(), "About Tarvex");
    TfrmSplash splash;
    splash.ShowStatus("Testing Database Connection...");
    EXPECT_EQ(splash.Status(), "Testing Database Connection...");
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
}

TEST(HelpFile, TheManualIsWrittenToTheHomeFolderWithItsSections)
{
    const QString path = HelpFilePath();
    EXPECT_EQ(path, AppFolder("Help") + "manual.html");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    for (const char* anchor :
         {"id=\"window\"", "id=\"shortcuts\"", "id=\"receiver\"", "id=\"files\""})
        EXPECT_TRUE(html.contains(anchor)) << anchor;
    // A manual the user changed is put back as it was built.
    file.close();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("changed");
    file.close();
    HelpFilePath();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("<!DOCTYPE html>"));
}

} // namespace
