#pragma once
// The distributor thread: takes each page from the "Main" buffer and puts it into the buffer
// of its channel, or frees it when the channel is missing, off or not running. It ends when
// the "Main" buffer is closed and drained, or shut down.

#include "core/workerthread.h"
#include "intake/channel.h"

namespace tarvex {

class TVelDistributor {
public:
    // Neither is owned.
    TVelDistributor(TMessageBuffer& mainBuffer, TVelChannels& channels);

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
    std::atomic<qint64> m_taken{0};
    TWorkerThread m_thread;
};

} // namespace tarvex
