// The about window and the splash made from it.

#include "ui/aboutform.h"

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

} // namespace
