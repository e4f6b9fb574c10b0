#pragma once
// The distributor thread: takes each page from the "Main" buffer and puts it into the buffer
// of its channel, or frees it when the channel is missing, off or not running. It ends when
// the "Main" buffer is closed and drained, or shut down. Being the one thread that sees every
// channel's pages in the order of arrival, it also marks the repeats.

#include "core/workerthread.h"
#include "intake/channel.h"
#include "intake/repeatfilter.h"

namespace tarvex {

class TVelDistributor {
public:
    // None is owned; without a repeat filter no page is a repeat.
    TVelDistributor(TMessageBuffer& mainBuffer, TVelChannels& channels,
                    TRepeatFilter* repeats = nullptr);

    void Start() { m_thread.Start(); }
    void Terminate() { m_thread.Terminate(); }
    void Wait() { m_thread.Wait(); }
    bool IsStarted() const { return m_thread.IsStarted(); }
    bool IsFinished() const { return m_thread.IsFinished(); }
    // Pages taken from the "Main" buffer so far: the service watchdog sees it move.
    qint64 Taken() const { return m_taken.load(); }

private:
    void Run();

    TMessageBuffer& m_main;
    TVelChannels& m_channels;
    TRepeatFilter* m_repeats;
    std::atomic<qint64> m_taken{0};
    TWorkerThread m_thread;
};

} // namespace tarvex
