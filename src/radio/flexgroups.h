#pragma once
// The group calls of a FLEX network: a short instruction gives a pager a temporary address
// (0..15) for one later frame, and the message sent to that address in that frame is for
// every pager that was given it. Remembers the members until their frame has passed. Owned by
// the FLEX assembler.

#include "radio/flexcode.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tarvex::radio {

class TFlexGroups {
public:
    static constexpr double kFrameSeconds = 1.875;
    static constexpr std::size_t kMaxMembers = 1024; // per temporary address

    // The capcode is a member of the temporary address for the message of assignedFrame,
    // heard at this time in frame currentFrame.
    void Assign(int address, int64_t capcode, int assignedFrame, int currentFrame, double seconds);
    // The members for a message to the temporary address in this frame (none when nobody was
    // given it, or their frame has passed); the assignment is used up.
    std::vector<int64_t> Take(int address, int frame, double seconds);

private:
    struct TGroup {
        std::vector<int64_t> Members;
        int Frame = -1;
        double Deadline = 0; // seconds of signal after which the assigned frame has passed
    };
    std::array<TGroup, TFlexCode::kTemporaryAddresses> m_groups;
};

} // namespace tarvex::radio
