// The count of lines that are not pages, said at the first one and then at most once an
// interval, and the rest when the receiver stops.

#include "ignoredlines.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace dorrel {
namespace {

using namespace std::chrono_literals;

TEST(IgnoredLines, CountsAreSaidAtMostOnceAnInterval)
{
    const TIgnoredLines::TClock::time_point start{};
    TIgnoredLines ignored(60s);
    const struct {
        TIgnoredLines::TClock::duration At;
        std::optional<std::string> Text;
    } steps[] = {
        {0s, "Ignored 1 line that is not a page"},
        {1s, std::nullopt},
        {30s, std::nullopt},
        {59s, std::nullopt},
        {60s, "Ignored 4 lines that are not pages"},
        {61s, std::nullopt},
        {200s, "Ignored 2 lines that are not pages"},
        {201s, std::nullopt},
    };
    for (const auto& step : steps)
        EXPECT_EQ(ignored.Count(start + step.At), step.Text) << (step.At / 1s) << " s";
    EXPECT_EQ(ignored.Rest(), "Ignored 1 line that is not a page");
    EXPECT_EQ(ignored.Rest(), std::nullopt) << "the rest was said";
}

TEST(IgnoredLines, NothingToSayWithoutLines)
{
    TIgnoredLines ignored;
    EXPECT_EQ(ignored.Rest(), std::nullopt);
}

} // namespace
} // namespace dorrel
