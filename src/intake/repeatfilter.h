#pragma once
// Recognises repeats: paging networks send a page on several transmitters and channels, and
// many senders repeat it a few seconds later. A page with the same capcode and the same text
// as one received within the last WindowSeconds on any channel is a repeat of it; trailing
// blanks and damaged characters (U+FFFD) do not make a page different.
//
// Used by the distributor thread alone, which sees the pages of every channel in the order of
// arrival before they part for their channels: no lock is needed. Only the window length is
// set from another thread. Memory is bounded by MaxPages.

#include "intake/message.h"

#include <atomic>
#include <deque>
#include <unordered_map>
#include <vector>

namespace tarvex {

class TRepeatFilter {
public:
    static constexpr int MaxPages = 4096;

    // 0 switches recognising off; any thread.
    void SetWindowSeconds(int seconds) { m_windowSeconds.store(seconds < 0 ? 0 : seconds); }
    int WindowSeconds() const { return m_windowSeconds.load(); }

    // Gives the page its RepeatKey: a new one for a first copy, the first copy's for a
    // repeat (and then sets Repeat). Nothing when recognising is off.
    void Mark(TVelMessage& page);
    // The first copy with this key never got through (its channel refused it): its repeats
    // must not be dropped for it.
    void Forget(quint64 key);

private:
    struct TPage {
        quint64 Key = 0;
        int Capcode = 0;
        TDateTime Time = 0;
        QString Text; // without trailing blanks
        bool Gone = false;
    };

    void Expire(TDateTime now, TDateTime window);
    static bool SameText(const QString& a, const QString& b);

    std::atomic<int> m_windowSeconds{30};
    std::deque<TPage> m_pages; // oldest first; keys are consecutive
    std::unordered_map<int, std::vector<quint64>> m_byCapcode;
    quint64 m_nextKey = 1;
};

} // namespace tarvex
