#include "intake/distributor.h"

namespace tarvex {

TVelDistributor::TVelDistributor(TMessageBuffer& mainBuffer, TVelChannels& channels,
                                 TRepeatFilter* repeats)
    : m_main(mainBuffer), m_channels(channels), m_repeats(repeats),
      m_thread([this](const std::atomic<bool>&) { Run(); })
{
}

void TVelDistributor::Run()
{
    while (std::unique_ptr<TVelMessage> message = m_main.Get()) {
        ++m_taken;
        // The lock lets readers in while a writer waits, so the channel thread that must
        // drain a full buffer is never held up behind the user interface.
        TReadLock lock(m_channels);
        TVelChannel* channel = m_channels.FindChannel(message->ChannelNo);
        if (!channel || !channel->IsOn() || !channel->IsRunning())
            continue; // the page is freed with `message`
        // A repeat still goes to its channel: it is a sign of life for the channel's alarms.
        if (m_repeats)
            m_repeats->Mark(*message);
        if (!channel->Buffer()->Put(message) && m_repeats && !message->Repeat)
            m_repeats->Forget(message->RepeatKey); // refused: its repeats must still count
    }
}

} // namespace tarvex
