/*
 * Runs one channel's message handling and keeps its settings, and lists the channels. Each
 * TVelChannel owns a message buffer and a worker thread that drains it through Process. Process
 * checks alarms, matches filters, prunes hits by the channel's switches and posts events to the
 * pipeline host. Settings are read under the list's shared lock, while the running mark and the on
 * state change under its write lock. TVelChannels owns the channels, loads them from the database,
 * starts those switched on and stops them all before it clears them.
 */
#include "intake/channel.h"

#include "core/exceptions.h"
#include "core/textutils.h"
#include "filtering/alarm.h"
#include "filtering/filter.h"
#include "intake/events.h"
#include "intake/pipelinehost.h"
#include "intake/protocols.h"
#include "store/dataaccess.h"
#include "store/transaction.h"

#include <cstdlib>

namespace tarvex {

// The owner is cast to TVelChannels without a check, so a channel must belong to a channel list.
// The title starts out as the object's name.
TVelChannel::TVelChannel(int id, TVelObjectList* owner)
    : TVelObjectId(QStringLiteral("channel"), id, owner), m_channelName(Name()),
      m_alarms(std::make_unique<TVelAlarms>(id, static_cast<TVelChannels*>(owner)->Database()))
{
}

TVelChannel::~TVelChannel()
{
    // The list stops its channels before it frees them; this is the last guard.
    if (m_thread) {
        m_running = false;
        if (m_buffer)
            m_buffer->Shutdown();
        m_thread.reset();
    }
}

TVelChannels& TVelChannel::List() const
{
    return *static_cast<TVelChannels*>(Owner());
}

bool TVelChannel::GetSwitch(int index) const
{
    if (index < 0 || index > 3)
        return false;
    // The four switches are bits 0 to 3 of one atomic value and are read with a single load.
    return (m_switches.load() >> index) & 1;
}

void TVelChannel::SetChannelName(const QString& name)
{
    // Exact: a title whose only change is its letter case must be storable too.
    if (name == m_channelName)
        return;
    m_channelName = name;
    MarkModified();
}

void TVelChannel::SetFrequency(int hz)
{
    Change(m_frequency, hz);
}

void TVelChannel::SetProtocol(const TVelProtocolRec& entry)
{
    // Nothing changes when both the id and the name, ignoring case, match. A stored standard is
    // cut to 10 characters.
    if (entry.Id == m_protocolId && SameTextAscii(entry.Name, m_standard))
        return;
    m_protocolId = entry.Id;
    m_standard = entry.Name.left(10);
    MarkModified();
}

void TVelChannel::SetProtocolByName(const QString& name)
{
    const TVelProtocols* protocols = List().Protocols();
    // Without a protocol table, or with a name the table does not know, the protocol stays as it
    // was.
    if (!protocols)
        return;
    if (const TVelProtocolRec* entry = protocols->FindByName(name))
        SetProtocol(*entry);
}

void TVelChannel::SetSwitch(int index, bool value)
{
    if (index < 0 || index > 3 || GetSwitch(index) == value)
        return;
    // XOR flips exactly the bit already known to differ: switches 0b0101 with index 1 set become
    // 0b0111.
    m_switches ^= (1 << index);
    MarkModified();
}

void TVelChannel::SetIsOn(bool on)
{
    if (m_isOn == on)
        return;
    m_isOn = on;
    MarkModified();
}

void TVelChannel::SetAlarmOn(bool on)
{
    if (m_alarmOn == on)
        return;
    m_alarmOn = on;
    // Alarms start here only while the thread runs; otherwise Start starts them later. Switching
    // off stops them in any state.
    if (on && m_running)
        m_alarms->StartAll();
    else if (!on)
        m_alarms->StopAll();
    MarkModified();
}

void TVelChannel::Start()
{
    if (m_stopping) {
        // Switched on again while its thread drains (the waits of Stop keep handling
        // events): start once the old thread has ended, so pages keep their order.
        m_startAfterStop = true;
        return;
    }
    if (m_running)
        return;
    TPipelineHost* host = List().Host();
    // The buffer and thread are made once per run and freed by Stop. Without a host, the buffer
    // size is 0.
    if (!m_buffer)
        m_buffer = std::make_unique<TMessageBuffer>(host ? host->ChannelBufferSize() : 0, Name(),
                                                    TMessageBuffer::NoTimeout);
    // The thread keeps a raw pointer to the buffer, which is why Stop frees the thread before the
    // buffer.
    if (!m_thread)
        m_thread = std::make_unique<TWorkerThread>(
            [this, buffer = m_buffer.get()](const std::atomic<bool>&) { Drain(*buffer); });
    m_running = true;
    m_thread->Start();
    if (m_alarmOn)
        m_alarms->StartAll();
}

void TVelChannel::Stop()
{
    m_startAfterStop = false;
    // Clearing the pending restart first means an explicit Stop cancels a Start request made while
    // the thread was draining.
    if (!m_running || m_stopping)
        return;
    m_stopping = true;
    {
        // The distributor looks at this mark under the shared lock before it puts.
        TWriteLock lock(List());
        m_running = false;
    }
    m_thread->Terminate();
    m_buffer->Close(); // the thread finishes what was accepted, then ends
    // The thread and buffer are freed only after the thread has ended. The thread goes first
    // because it holds the buffer's address.
    m_thread->Wait();
    m_thread.reset();
    m_buffer.reset();
    m_alarms->StopAll();
    m_stopping = false;
    if (m_startAfterStop) {
        m_startAfterStop = false;
        TPipelineHost* host = List().Host();
        // A restart requested during the wait happens only if the channel is still on and the host
        // is running.
        if (m_isOn && host && host->RunState() != 0)
            Start();
    }
}

void TVelChannel::Drain(TMessageBuffer& buffer)
{
    // Draining ends when Get hands back no message, and the thread's work ends with it.
    while (std::unique_ptr<TVelMessage> message = buffer.Get())
        Process(std::move(message));
}

void TVelChannel::Process(std::unique_ptr<TVelMessage> message)
{
    TVelChannels& list = List();
    std::vector<int> seen;
    bool showFilteredOnly = false;
    {
        TReadLock lock(list);
        // The alarm checks and the show-filtered-only switch are read together under the shared
        // lock; the ids of alarms that saw the page come back in seen.
        if (m_alarmOn)
            m_alarms->CheckSeen(message->Capcode, message->MsgText, seen);
        showFilteredOnly = GetSwitch(csShowFilteredOnly);
    }
    TPipelineHost* host = list.Host();
    if (!host)
        return; // nobody to hand the page to
    for (int alarmId : seen)
        host->PostToWindow(std::make_unique<TAlarmSeenEvent>(ChannelNo(), alarmId));
    if (message->Repeat) {
        // Counted on its first copy, never filtered or alerted again.
        host->PostToWindow(std::make_unique<TPageMessageEvent>(std::move(message)));
        return;
    }

    std::vector<std::unique_ptr<TVelMessage>> hits;
    // Pruning reads the switches, so it also runs under the shared lock, but only when Match
    // reported hits.
    if (list.Filters().Match(*message, hits)) {
        TReadLock lock(list);
        PruneHits(hits);
    }
    // A page with a surviving hit is shown through its hits instead. With no hits it shows, unless
    // this channel shows filtered pages only.
    message->Display = hits.empty() && !showFilteredOnly;
    for (auto& hit : hits)
        host->PostToWindow(std::make_unique<TPageMessageEvent>(std::move(hit)));
    // Hits go to the window before the page they came from.
    host->PostToWindow(std::make_unique<TPageMessageEvent>(std::move(message)));
}

void TVelChannel::PruneHits(std::vector<std::unique_ptr<TVelMessage>>& hits) const
{
    std::erase_if(hits, [this](const std::unique_ptr<TVelMessage>& hit) {
        // A hit is dropped when its filter kind's switch is off on this channel; hits of other
        // kinds stay.
        switch (hit->FilterType) {
        case ftCapcode:
            return !GetSwitch(csCapFilterOn);
        case ftText:
            return !GetSwitch(csTextFilterOn);
        case ftCombo:
            return !GetSwitch(csComboFilterOn);
        default:
            return false;
        }
    });
}

QString TVelChannel::AlarmNames() const
{
    QStringList names;
    for (int i = 0; i < m_alarms->Count(); ++i)
        names << m_alarms->Items(i)->Name();
    // An empty alarm list reads "None".
    return names.isEmpty() ? QStringLiteral("None") : names.join(QStringLiteral(", "));
}

static TChannelRow ChannelRow(const TVelChannel& channel)
{
    TChannelRow row;
    row.ChannelNo = channel.ChannelNo();
    row.ChannelName = channel.ChannelName();
    row.Frequency = channel.Frequency();
    row.Standard = channel.Standard();
    row.IsOn = channel.IsOn();
    row.CapFilterOn = channel.GetSwitch(csCapFilterOn);
    row.TextFilterOn = channel.GetSwitch(csTextFilterOn);
    row.ComboFilterOn = channel.GetSwitch(csComboFilterOn);
    row.ShowFilteredOnly = channel.GetSwitch(csShowFilteredOnly);
    row.AlarmOn = channel.AlarmOn();
    return row;
}

static TDataAccess& ChannelDb(const TVelChannels& list)
{
    return RequireDatabase(list.Database(), QStringLiteral("The channel list"));
}

void TVelChannel::Insert()
{
    ChannelDb(List()).InsertChannel(ChannelRow(*this));
}
void TVelChannel::Update()
{
    ChannelDb(List()).UpdateChannel(ChannelRow(*this));
}
void TVelChannel::Delete()
{
    ChannelDb(List()).DeleteChannel(ChannelNo());
}

void TVelChannel::Load()
{
    TChannelRow row;
    row.ChannelNo = ChannelNo();
    if (ChannelDb(List()).LoadChannel(row)) {
        SetChannelName(row.ChannelName);
        SetFrequency(row.Frequency);
        SetProtocolByName(row.Standard);
        SetIsOn(row.IsOn);
        SetSwitch(csCapFilterOn, row.CapFilterOn);
        SetSwitch(csTextFilterOn, row.TextFilterOn);
        SetSwitch(csComboFilterOn, row.ComboFilterOn);
        SetSwitch(csShowFilteredOnly, row.ShowFilteredOnly);
        // This is assigned directly, not through SetAlarmOn, so loading neither starts nor stops
        // alarms.
        m_alarmOn = row.AlarmOn;
    }
    SetFlags(false, false);
    // The alarms load whether or not a channel row was found.
    m_alarms->Load({});
}

void TVelChannel::Save()
{
    TDataAccess& db = ChannelDb(List());
    TTransaction transaction(db);
    TVelObjectId::Save();
    m_alarms->SaveAll();
    // Commit is reached only when both the channel and its alarms were saved without throwing.
    transaction.Commit();
}

QString FrequencyMHzText(int hz)
{
    // The sign goes before the zero padding: -1.5 MHz reads "-001.5000".
    const QString digits =
        QStringLiteral("%1").arg(std::abs(qint64(hz)) / 1e6, 8, 'f', 4, QLatin1Char('0'));
    // Working in qint64 keeps abs defined for the lowest int. The magnitude is padded to 8
    // characters with 4 decimals, so 152500000 Hz reads "152.5000" and 1500000 Hz reads
    // "001.5000".
    return hz < 0 ? QLatin1Char('-') + digits : digits;
}

void TVelChannel::Describe(QStringList& lines) const
{
    TVelObjectId::Describe(lines);
    const auto yesNo = [](bool value) {
        return value ? QStringLiteral("Yes") : QStringLiteral("No");
    };
    lines << QStringLiteral("Channel Number: %1").arg(ChannelNo());
    lines << QStringLiteral("Channel Title: ") + m_channelName;
    lines << QStringLiteral("Channel Frequency: ") + FrequencyMHzText(m_frequency);
    lines << QStringLiteral("Channel Protocol: ") + m_standard;
    lines << QStringLiteral("Capcode Filter On: ") + yesNo(GetSwitch(csCapFilterOn));
    lines << QStringLiteral("Combo Filter On: ") + yesNo(GetSwitch(csComboFilterOn));
    lines << QStringLiteral("Text Filter On: ") + yesNo(GetSwitch(csTextFilterOn));
    lines << QStringLiteral("Display Filtered Only: ") + yesNo(GetSwitch(csShowFilteredOnly));
    lines << QStringLiteral("Channel Alarm On: ") + yesNo(m_alarmOn);
    QString alarms = QStringLiteral(", ") + AlarmNames();
    // The leading ", " turns every separator into a line break and a dash, so "A, B" becomes
    // "\r\n- A\r\n- B".
    alarms.replace(QStringLiteral(", "), QStringLiteral("\r\n- "));
    lines << QStringLiteral("Channel Alarms: ") + alarms;
}

// The list.

static TVelFilters* CheckedFilters(TVelFilters* filters)
{
    if (!filters)
        throw EVelIncompleteObject(QStringLiteral("Cannot create channel list without filters"));
    return filters;
}

TVelChannels::TVelChannels(TVelFilters* filters, TDataAccess* db, const TVelProtocols* protocols,
                           TPipelineHost* host)
    : TVelObjectListId(QStringLiteral("Channels")), m_filters(CheckedFilters(filters)), m_db(db),
      m_protocols(protocols), m_host(host)
{
}

TVelChannels::~TVelChannels()
{
    // Threads stop before the channels are freed, because each thread calls into its channel.
    StopAll();
    Clear();
}

TVelChannel* TVelChannels::AddNew(int channelNo)
{
    return TVelObjectListId::AddNew<TVelChannel>(channelNo);
}

void TVelChannels::Load(const TProgress& progress)
{
    TVelObjectList::Load(progress);
    if (!m_db)
        return;
    QStringList keys;
    m_db->ChannelKeys(keys);
    int loaded = 0;
    for (const QString& key : keys) {
        // Every key counts toward MaxChannels, even one skipped as non-numeric, not positive or
        // already present.
        if (loaded == MaxChannels)
            break;
        ++loaded;
        bool ok = false;
        const int channelNo = key.toInt(&ok);
        if (ok && channelNo > 0 && !FindById(channelNo))
            AddNew(channelNo)->Load();
    }
}

void TVelChannels::StartAll()
{
    for (int i = 0; i < Count(); ++i) {
        // Only channels switched on are started; the rest are left as they are.
        if (Channel(i)->IsOn())
            Channel(i)->Start();
    }
}

void TVelChannels::StopAll()
{
    for (int i = 0; i < Count(); ++i)
        Channel(i)->Stop();
}

void TVelChannels::RestartAllAlarms()
{
    for (int i = 0; i < Count(); ++i)
        Channel(i)->Alarms().RestartAll();
}

void TVelChannels::PruneHitsAll(std::vector<std::unique_ptr<TVelMessage>>& hits) const
{
    // Each channel's pruning runs in turn, so a hit survives only when every channel has the
    // switch for its filter kind on.
    for (int i = 0; i < Count(); ++i)
        Channel(i)->PruneHits(hits);
}

void TVelChannels::SwitchOn(TVelChannel& channel, bool on)
{
    {
        TWriteLock lock(*this);
        channel.SetIsOn(on);
    }
    // Starting and stopping wait for the channel's thread, which needs the shared lock.
    if (on && m_host && m_host->RunState() != 0)
        channel.Start();
    else if (!on)
        channel.Stop();
    // Start happens only while the host runs, while Stop happens whatever the run state. The
    // channel is saved only when a database is present.
    if (m_db)
        channel.Save();
}

} // namespace tarvex
