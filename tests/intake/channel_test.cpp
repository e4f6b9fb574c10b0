/*
 * Checks that FrequencyMHzText shows hertz as megahertz with four rounded decimals and at least
 * three integer digits, with the minus sign before the zero padding.
 */
#include "intake/channel.h"

#include <gtest/gtest.h>

using namespace tarvex;

namespace {

TEST(ChannelFrequency, ShownInMegahertzWithTheSignBeforeThePadding)
{
    const struct {
        int hz;
        const char* text;
    } cases[] = {
        {0, "000.0000"},
        {153350000, "153.3500"},
        {1500000, "001.5000"},
        {-1500000, "-001.5000"},
        {-153350000, "-153.3500"},
        {1234567890, "1234.5679"},
        {-2147483647 - 1, "-2147.4836"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrequencyMHzText(c.hz), c.text) << c.hz;
}

} // namespace
