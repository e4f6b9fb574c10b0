#pragma once
// What the channels and their threads need from the system that runs them.

#include <QEvent>
#include <memory>

namespace tarvex {

class TPipelineHost {
public:
    virtual ~TPipelineHost() = default;
    // 0 stopped, 1 receiving from the receiver, 2 running on the demo generator.
    virtual int RunState() const = 0;
    // Capacity of a channel's buffer.
    virtual int ChannelBufferSize() const = 0;
    // Posts to the user-interface thread's handler (thread-safe), drawing on the post budget;
    // without a handler the event is dropped.
    virtual void PostToWindow(std::unique_ptr<class TCreditedEvent> event) = 0;
};

} // namespace tarvex
