/*
 * Checks how protocols load. With no stored section, Load falls back to three built-in entries and
 * writes them to the store. A stored section is used exactly as it stands. A non-numeric id makes
 * Load throw.
 */
#include "core/exceptions.h"
#include "intake/protocols.h"
#include "store/dataaccess.h"

#include <gtest/gtest.h>

using namespace tarvex;

TEST(VelProtocols, MissingSectionGivesAndWritesTheDefaults)
{
    TVelProtocols protocols;
    QStringList progress;
    // Load reports its progress through the callback exactly once.
    protocols.Load([&](const QString& text) { progress << text; });
    EXPECT_EQ(progress, QStringList({"Loading Protocols..."}));
    ASSERT_EQ(protocols.Count(), 3);
    EXPECT_EQ(protocols.FindName(1), "Pocsag");
    EXPECT_EQ(protocols.FindName(2), "Flex");
    EXPECT_EQ(protocols.FindName(4), "Golay");
    // The ids are 1, 2 and 4, so asking for the unused id 3 gives an empty name rather than an
    // error.
    EXPECT_EQ(protocols.FindName(3), "");
    // FindByName ignores case: "FLEX" finds the entry stored as "Flex".
    EXPECT_EQ(protocols.FindByName("FLEX")->Id, 2);
    EXPECT_EQ(protocols.FindByName("Ermes"), nullptr);
    EXPECT_EQ(protocols.Items(3), nullptr);
    EXPECT_EQ(TDataAccess::ReadSection("Protocols").size(), 3);
}

TEST(VelProtocols, StoredSectionIsUsedAsItIs)
{
    TDataAccess::WriteSection("Protocols", {{"Pocsag", "1"}, {"VeryLongName12", "9"}});
    TVelProtocols protocols;
    protocols.Load();
    ASSERT_EQ(protocols.Count(), 2);
    EXPECT_EQ(protocols.FindName(2), "");
    // A name longer than ten characters is cut to ten, so "VeryLongName12" is kept as
    // "VeryLongNa".
    EXPECT_EQ(protocols.FindName(9), "VeryLongNa");
    EXPECT_EQ(TDataAccess::ReadSection("Protocols").size(), 2) << "nothing is written back";
}

TEST(VelProtocols, NonNumericIdIsAnError)
{
    TDataAccess::WriteSection("Protocols", {{"Pocsag", "one"}});
    TVelProtocols protocols;
    try {
        protocols.Load();
        FAIL() << "no exception";
    } catch (const EVelException& e) {
        EXPECT_EQ(e.Message(), "'one' is not a valid integer value");
    }
}
