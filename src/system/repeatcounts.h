#pragma once
// The repeat counts of the first copies of recent pages, on the user-interface thread. A
// repeat travels through its own channel's thread and may arrive before its first copy (which
// waits behind the filters of another channel): it is then held here until the first copy
// comes. Both lists are bounded; past the bound the oldest entries go.

#include <QtGlobal>
#include <deque>
#include <optional>
#include <unordered_map>

namespace tarvex {

class TVelMessage;

class TRepeatCounts {
public:
    static constexpr int MaxPages = 4096;

    struct TCount {
        int Id = 0; // the stored row, 0 while not stored
        int Repeats = 1;
        int HeardOn = 0;
    };

    // A first copy has arrived (and was stored when Id is set): repeats that came before it
    // are added to the page.
    void FirstCopy(TVelMessage& page);
    // The first copy was stored later (the database was busy).
    void Stored(quint64 key, int id);
    // A repeat has arrived: the first copy's new count, or none while the first copy has not
    // arrived yet (the repeat is then held for it).
    std::optional<TCount> Repeat(const TVelMessage& repeat);

    // The bit of a channel in HeardOn.
    static int ChannelBit(int channelNo);

private:
    static void Bound(std::unordered_map<quint64, TCount>& counts, std::deque<quint64>& order,
                      quint64 key);

    std::unordered_map<quint64, TCount> m_first;
    std::deque<quint64> m_firstOrder;
    std::unordered_map<quint64, TCount> m_early;
    std::deque<quint64> m_earlyOrder;
};

} // namespace tarvex
