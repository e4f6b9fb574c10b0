/*
 * Tracks repeat counts by RepeatKey in two maps: one for first copies that have arrived and one
 * for repeats that came before their first copy. FirstCopy merges an early count into the page.
 * Repeat adds to the first copy's count, or else to an early one. Stored fills in the row id once
 * the page is stored. Each map also keeps its keys in arrival order, so that the oldest go once a
 * map holds more than MaxPages.
 */
#include "system/repeatcounts.h"

#include "intake/message.h"

namespace tarvex {

int TRepeatCounts::ChannelBit(int channelNo)
{
    // Channels 1 to 30 each get one bit, e.g. channel 3 gives 4; any other number gives 0 and adds
    // no channel.
    return channelNo >= 1 && channelNo <= 30 ? 1 << (channelNo - 1) : 0;
}

void TRepeatCounts::Bound(std::unordered_map<quint64, TCount>& counts, std::deque<quint64>& order,
                          quint64 key)
{
    order.push_back(key);
    while (int(order.size()) > MaxPages) {
        counts.erase(order.front());
        order.pop_front();
    }
}

void TRepeatCounts::FirstCopy(TVelMessage& page)
{
    // A page without a RepeatKey takes no part in repeat counting.
    if (page.RepeatKey == 0)
        return;
    TCount count{page.Id, page.Repeats, page.HeardOn | ChannelBit(page.ChannelNo)};
    auto early = m_early.find(page.RepeatKey);
    if (early != m_early.end()) {
        count.Repeats += early->second.Repeats;
        count.HeardOn |= early->second.HeardOn;
        m_early.erase(early); // its place in the order list goes with the bound
        page.Repeats = count.Repeats;
        page.HeardOn = count.HeardOn;
    }
    // Only a key new to the map enters the order list, so a first copy that comes again does not
    // take two places in it.
    if (m_first.insert_or_assign(page.RepeatKey, count).second)
        Bound(m_first, m_firstOrder, page.RepeatKey);
}

void TRepeatCounts::Stored(quint64 key, int id)
{
    auto found = m_first.find(key);
    if (found != m_first.end())
        found->second.Id = id;
}

std::optional<TRepeatCounts::TCount> TRepeatCounts::Repeat(const TVelMessage& repeat)
{
    auto found = m_first.find(repeat.RepeatKey);
    if (found != m_first.end()) {
        ++found->second.Repeats;
        found->second.HeardOn |= ChannelBit(repeat.ChannelNo);
        return found->second;
    }
    // An unknown key starts an early count at zero repeats, which the increment below makes 1.
    auto [early, added] = m_early.try_emplace(repeat.RepeatKey, TCount{0, 0, 0});
    ++early->second.Repeats;
    early->second.HeardOn |= ChannelBit(repeat.ChannelNo);
    if (added)
        Bound(m_early, m_earlyOrder, repeat.RepeatKey);
    return std::nullopt;
}

} // namespace tarvex
