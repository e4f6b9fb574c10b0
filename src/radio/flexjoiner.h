#pragma once
// Joins the fragments of a long FLEX alphanumeric message, which the network sends one per
// frame: the message is delivered once, after its last fragment. One that never completes is
// delivered 60 seconds (of signal time) after its latest fragment, with U+FFFD where a part is
// missing; a fragment heard twice counts once. Owned by the FLEX assembler.

#include "radio/decodedpage.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace tarvex::radio {

struct TFlexFragment {
    TDecodedPage Page; // the fragment's own text and counts
    int Number = 3;    // 3 for the first fragment, then 0, 1, 2, 0, ...
    bool Continued = false;
    int MessageNumber = 0;
};

class TFlexJoiner {
public:
    static constexpr double kTimeoutSeconds = 60;
    // Messages open at once; past it the oldest is delivered as it stands.
    static constexpr std::size_t kMaxOpen = 64;

    explicit TFlexJoiner(TPageSink sink);
    // A fragment heard at this time (seconds of signal).
    void Add(const TFlexFragment& fragment, double seconds);
    // Delivers the messages whose latest fragment is older than the timeout.
    void Expire(double seconds);
    // The input ended: every open message is delivered as it stands.
    void Flush();
    std::size_t Open() const { return m_open.size(); }

private:
    struct TPart {
        int Index = 0; // 0 for the first fragment
        int Number = 3;
        std::string Text;
    };
    struct TMessage {
        TDecodedPage Page; // capcode, speed and frame of the first fragment heard, and counts
        int MessageNumber = 0;
        std::vector<TPart> Parts; // in order of Index
        bool Complete = false;
        double LastSeen = 0;
    };
    // A delivered message, so that its repeated fragments do not open it again.
    struct TDone {
        int64_t Capcode = 0;
        int MessageNumber = 0;
        std::string FirstText;
        double Seconds = 0;
    };

    void Deliver(TMessage& message);
    static int NextIndex(const TMessage& message, int number);

    TPageSink m_sink;
    std::vector<TMessage> m_open;
    std::deque<TDone> m_done;
};

} // namespace tarvex::radio
