#include "intake/distributor.h"

namespace tarvex {

TVelDistributor::TVelDistributor(TMessageBuffer& mainBuffer, TVelChannels& channels)
    : m_main(mainBuffer), m_channels(channels),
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
        if (channel && channel->IsOn() && channel->IsRunning())
            channel->Buffer()->Put(message); // a refused page is freed with `message`
    }
}

} // namespace tarvex
