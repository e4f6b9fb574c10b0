/*
 * Remembers, per temporary address, which capcodes were given which frame and until what signal
 * time. Assign gathers the members, and Take hands them out once and empties the slot.
 */
#include "radio/flexgroups.h"

#include <algorithm>

namespace tarvex::radio {

void TFlexGroups::Assign(int address, int64_t capcode, int assignedFrame, int currentFrame,
                         double seconds)
{
    TGroup& group = m_groups[static_cast<std::size_t>(address)];
    // 128 frames a cycle: the assigned one is the next frame of that number.
    const int ahead = ((assignedFrame - currentFrame) % 128 + 128) % 128;
    // Example: frame 2 assigned while in frame 126 gives ahead 4, so the deadline is 5 × 1.875 =
    // 9.375 seconds later.
    const double deadline = seconds + (ahead + 1) * kFrameSeconds;
    if (group.Frame != assignedFrame || seconds > group.Deadline) {
        group.Members.clear();
        group.Frame = assignedFrame;
    }
    group.Deadline = deadline;
    if (group.Members.size() < kMaxMembers &&
        std::find(group.Members.begin(), group.Members.end(), capcode) == group.Members.end())
        group.Members.push_back(capcode);
}

std::vector<int64_t> TFlexGroups::Take(int address, int frame, double seconds)
{
    TGroup& group = m_groups[static_cast<std::size_t>(address)];
    std::vector<int64_t> members;
    if (group.Frame != frame || seconds > group.Deadline)
        return members;
    members.swap(group.Members);
    // Frame -1 matches no frame, so a second Take for the same frame returns nothing.
    group.Frame = -1;
    return members;
}

} // namespace tarvex::radio
