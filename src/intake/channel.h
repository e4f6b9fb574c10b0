#pragma once
// The receiver's channels and the thread of each running channel. A channel thread takes the
// pages of its channel from its buffer, reports the watchdog alarms they feed, runs the
// filters and posts the hits and then the page itself to the user-interface thread.

#include "core/msgbuffer.h"
#include "core/object.h"
#include "core/workerthread.h"
#include "intake/message.h"

#include <QString>
#include <atomic>
#include <memory>
#include <vector>

namespace tarvex {

class TDataAccess;
class TVelAlarms;
class TVelFilters;
class TVelProtocols;
class TPipelineHost;
struct TVelProtocolRec;

using TMessageBuffer = TVelMsgBuffer<TVelMessage>;

enum TChannelSwitch {
    csCapFilterOn = 0,
    csTextFilterOn = 1,
    csComboFilterOn = 2,
    csShowFilteredOnly = 3
};

// A frequency in Hz as MHz with the pattern "000.0000" ("-001.5000" for -1.5 MHz).
QString FrequencyMHzText(int hz);

class TVelChannel : public TVelObjectId {
public:
    TVelChannel(int id, TVelObjectList* owner);
    ~TVelChannel() override;

    int ChannelNo() const { return Id(); }
    const QString& ChannelName() const { return m_channelName; }
    int Frequency() const { return m_frequency; }
    int ProtocolId() const { return m_protocolId; }
    const QString& Standard() const { return m_standard; }
    bool IsOn() const { return m_isOn.load(); }
    bool AlarmOn() const { return m_alarmOn.load(); }
    bool IsRunning() const { return m_running.load(); }
    TVelAlarms& Alarms() const { return *m_alarms; }
    // Index 0..3 as TChannelSwitch; other indexes read false and write nothing.
    bool GetSwitch(int index) const;

    void SetChannelName(const QString& name);
    void SetFrequency(int hz);
    void SetProtocol(const TVelProtocolRec& entry);
    // A name that is not in the protocol table changes nothing.
    void SetProtocolByName(const QString& name);
    void SetSwitch(int index, bool value);
    // Only stores the switch; the caller then starts or stops the channel outside the
    // channel list's lock (TVelChannels::SwitchOn does both).
    void SetIsOn(bool on);
    // Arms or disarms the channel's alarms (user-interface thread).
    void SetAlarmOn(bool on);

    // Starts the thread when not running (once the old one has ended when called while it
    // stops); user-interface thread only.
    void Start();
    // Marks the channel not running under the list's exclusive lock, lets the thread finish
    // the pages already in the buffer, then ends it. Never call it holding the list's lock.
    void Stop();
    // Drops the hits of filter kinds switched off on this channel.
    void PruneHits(std::vector<std::unique_ptr<TVelMessage>>& hits) const;
    // The alarm names joined with ", ", or "None".
    QString AlarmNames() const;
    // The channel's buffer while it runs; the distributor puts into it under the shared lock.
    TMessageBuffer* Buffer() const { return m_buffer.get(); }

    void Insert() override;
    void Update() override;
    void Delete() override;
    void Load() override;
    void Save() override;
    void CopyFrom(const TVelObject&) override {}
    void Describe(QStringList& lines) const override;

private:
    friend class TVelChannels;
    void Drain(TMessageBuffer& buffer);
    void Process(std::unique_ptr<TVelMessage> message);
    class TVelChannels& List() const;

    QString m_channelName;
    int m_frequency = 0;
    int m_protocolId = 1;
    QString m_standard = QStringLiteral("Pocsag");
    std::atomic<int> m_switches{0};
    std::atomic<bool> m_isOn{false};
    std::atomic<bool> m_alarmOn{false};
    std::atomic<bool> m_running{false};
    bool m_stopping = false;       // Stop is waiting for the thread (user-interface thread)
    bool m_startAfterStop = false; // Start was asked for meanwhile
    std::unique_ptr<TVelAlarms> m_alarms;
    std::unique_ptr<TMessageBuffer> m_buffer;
    std::unique_ptr<TWorkerThread> m_thread;
};

class TVelChannels : public TVelObjectListId {
public:
    static constexpr int MaxChannels = 4;

    // Raises EVelIncompleteObject without a filter list. None of the pointers is owned.
    TVelChannels(TVelFilters* filters, TDataAccess* db, const TVelProtocols* protocols,
                 TPipelineHost* host);
    // Stops every channel first.
    ~TVelChannels() override;

    TVelFilters& Filters() const { return *m_filters; }
    TDataAccess* Database() const { return m_db; }
    const TVelProtocols* Protocols() const { return m_protocols; }
    TPipelineHost* Host() const { return m_host; }
    TVelChannel* Channel(int index) const { return ItemAs<TVelChannel>(index); }
    TVelChannel* FindChannel(int channelNo) const
    {
        return static_cast<TVelChannel*>(FindById(channelNo));
    }

    TVelChannel* AddNew(int channelNo);
    void Load(const TProgress& progress) override;
    void StartAll();
    void StopAll();
    void RestartAllAlarms();
    void PruneHitsAll(std::vector<std::unique_ptr<TVelMessage>>& hits) const;
    // Switches a channel on or off: the switch changes under the exclusive lock, the thread
    // starts or stops after the lock is released; then the channel is saved when it can be.
    void SwitchOn(TVelChannel& channel, bool on);

private:
    TVelFilters* m_filters;
    TDataAccess* m_db;
    const TVelProtocols* m_protocols;
    TPipelineHost* m_host;
};

} // namespace tarvex
