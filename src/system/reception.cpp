#include "system/reception.h"

#include "core/exceptions.h"
#include "core/messageboxes.h"
#include "filtering/alarm.h"
#include "filtering/occurrence.h"
#include "filtering/popalert.h"
#include "filtering/popupdisplay.h"
#include "filtering/soundservice.h"
#include "intake/events.h"
#include "logs/alertlog.h"
#include "notify/email.h"
#include "notify/formatstring.h"
#include "notify/mqttpublisher.h"
#include "notify/ondraserver.h"
#include "notify/outmsg.h"
#include "notify/webhooksender.h"
#include "store/dataaccess.h"
#include "system/velsystem.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <algorithm>
#include <chrono>

namespace tarvex {

namespace {
// How often pages kept for a busy database are tried again; a full disk changes slower.
constexpr int kRetryMs = 200;
constexpr int kFullRetryMs = 1000;
// How long the end of a run waits for a busy database before giving kept pages up.
constexpr int kFinalWaitMs = 10000;
constexpr int kFinalFullWaitMs = 1000;
} // namespace

TVelReception::TVelReception(TVelSystem& system, QObject* parent)
    : QObject(parent), m_system(system)
{
    m_clock = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    m_commitTimer.setSingleShot(true);
    m_commitTimer.setInterval(MaxBatchMs);
    connect(&m_commitTimer, &QTimer::timeout, this, &TVelReception::CommitPages);
    m_retryTimer.setInterval(kRetryMs);
    connect(&m_retryTimer, &QTimer::timeout, this, &TVelReception::RetryKeptPages);
    m_system.SetEventTarget(this);
    HookAlarms();
    TVelEmail& email = m_system.EmailSender();
    email.OnStatus = [this](bool success, const QString& text) {
        Q_EMIT SendResult(success, text);
    };
    email.OnResult = [this](const TEmailResult& result) {
        Q_EMIT EmailResult(result.Success, result.Recipients, result.Text);
    };
    connect(&m_system, &TVelSystem::IntegrationStatus, this,
            [this](bool success, const QString& text) { Q_EMIT StatusText(text, success); });
}

// Ends a batch of stored pages; posted behind the page events already waiting.
static const QEvent::Type kCommitPages = static_cast<QEvent::Type>(QEvent::registerEventType());

TVelReception::~TVelReception()
{
    WaitForBusyDatabase();
    m_system.SetEventTarget(nullptr);
    m_system.EmailSender().OnStatus = nullptr;
    m_system.EmailSender().OnResult = nullptr;
    TVelChannels& channels = m_system.Channels();
    for (int i = 0; i < channels.Count(); ++i)
        channels.Channel(i)->Alarms().OnFire = nullptr;
}

void TVelReception::HookAlarms()
{
    TVelChannels& channels = m_system.Channels();
    TReadLock lock(channels);
    for (int i = 0; i < channels.Count(); ++i) {
        const int channelNo = channels.Channel(i)->ChannelNo();
        channels.Channel(i)->Alarms().OnFire = [this, channelNo](TVelAlarm& alarm) {
            OnAlarmFired(channelNo, alarm);
        };
    }
}

void TVelReception::Drain()
{
    QCoreApplication::sendPostedEvents(this);
    WaitForBusyDatabase();
}

bool TVelReception::event(QEvent* event)
{
    TCreditedEvent::Receive(); // before anything of an event from another thread is read
    if (event->type() == WM_PAGE_MESSAGE) {
        auto* page = static_cast<TPageMessageEvent*>(event);
        if (page->Message)
            OnPage(*page->Message);
        return true; // the event frees the message
    }
    if (event->type() == WM_ALARM_SEEN) {
        const auto* seen = static_cast<TAlarmSeenEvent*>(event);
        OnAlarmSeen(seen->ChannelNo, seen->AlarmId);
        return true;
    }
    if (event->type() == kCommitPages) {
        CommitPages();
        return true;
    }
    if (event->type() == WM_DEVICE_STATUS) {
        const auto* status = static_cast<TDeviceStatusEvent*>(event);
        if (status->Info)
            OnStatus(*status->Info);
        return true;
    }
    return QObject::event(event);
}

void TVelReception::OnPage(TVelMessage& message)
{
    if (message.Repeat) {
        OnRepeat(message); // counted on its first copy, never published again
        return;
    }
    if (!message.Filtered) {
        // Repeats heard before this first copy arrived count at once, in the stored row too.
        m_repeatCounts.FirstCopy(message);
        if (message.Store)
            StorePage(message);
        m_repeatCounts.Stored(message.RepeatKey, message.Id);
    }
    // Only queued here: the senders' own threads talk to the broker and the server.
    if (TMqttPublisher* mqtt = m_system.MqttPublisher())
        mqtt->Publish(message);
    if (message.Filtered) {
        if (TWebhookSender* webhook = m_system.WebhookSender())
            webhook->Post(message);
    }
    if (message.Filtered)
        OnHit(message);
    else
        Q_EMIT PageReceived(message);
    if (message.Display)
        Q_EMIT PageArrived(message);
}

void TVelReception::StorePage(TVelMessage& message)
{
    // Behind kept pages a page waits its turn: the stored order is the order of arrival.
    if (!m_kept.empty() || !TryStore(message)) {
        m_kept.push_back(TVelMessage::Clone(message));
        StartRetry(TOutage::Busy);
        BoundKeptPages();
    }
}

void TVelReception::OnRepeat(const TVelMessage& repeat)
{
    const std::optional<TRepeatCounts::TCount> count = m_repeatCounts.Repeat(repeat);
    if (!count)
        return; // held until its first copy arrives
    if (count->Id > 0) {
        try {
            m_system.DataAccess().UpdateRepeats(count->Id, count->Repeats, count->HeardOn);
        } catch (const EVelException& e) {
            ReportStoreFailure(e.Message());
        }
    } else {
        // The first copy waits for a busy database: it is stored with the count.
        for (auto& kept : m_kept) {
            if (kept->RepeatKey == repeat.RepeatKey) {
                kept->Repeats = count->Repeats;
                kept->HeardOn = count->HeardOn;
            }
        }
    }
    Q_EMIT PageRepeated(repeat, count->Repeats, count->HeardOn);
}

void TVelReception::StartRetry(TOutage outage, const QString& reason)
{
    // A full disk is the outage to tell about even when it began as a busy spell.
    if (m_retryTimer.isActive() && (m_outage == outage || outage == TOutage::Busy))
        return;
    m_outage = outage;
    m_lastReminderMs = m_clock();
    m_retryTimer.start(outage == TOutage::Busy ? kRetryMs : kFullRetryMs);
    const QString text =
        outage == TOutage::Full
            ? QStringLiteral("The disk of the database is full (%1): pages are kept in memory "
                             "(at most %2) and stored once there is space")
                  .arg(reason)
                  .arg(MaxKeptPages)
        : outage == TOutage::Unreachable
            ? QStringLiteral("The database server cannot be reached (%1): pages are kept in "
                             "memory (at most %2) and stored once it is back")
                  .arg(reason)
                  .arg(MaxKeptPages)
            : QStringLiteral("The database is busy (another program holds its lock): "
                             "pages are kept and stored once it is free");
    qWarning().noquote() << text;
    Q_EMIT StatusText(text, false);
}

void TVelReception::OnWriteLost(TOutage outage, const QString& reason)
{
    m_commitTimer.stop();
    if (m_batchOpen) {
        try {
            m_system.DataAccess().Rollback();
        } catch (const EVelException&) {
            // SQLite may have rolled it back itself; either way it is gone.
        }
        m_batchOpen = false;
    }
    m_batchCount = 0;
    while (!m_batch.empty()) {
        m_kept.push_front(std::move(m_batch.back()));
        m_batch.pop_back();
    }
    StartRetry(outage, reason);
}

void TVelReception::BoundKeptPages()
{
    if (qint64(m_kept.size()) <= MaxKeptPages)
        return;
    while (qint64(m_kept.size()) > MaxKeptPages) {
        m_kept.pop_front();
        ++m_storeFailures;
        ++m_droppedUnreported;
    }
    // The first loss of an outage at once, the ones that follow with the reminder.
    if (!m_lossReported) {
        m_lossReported = true;
        RemindKeptPages();
    }
}

void TVelReception::RemindKeptPages()
{
    m_lastReminderMs = m_clock();
    QString text = m_outage == TOutage::Full
                       ? QStringLiteral("The disk of the database is still full: %1 pages wait "
                                        "to be stored")
                             .arg(m_kept.size())
                   : m_outage == TOutage::Unreachable
                       ? QStringLiteral("The database server is still out of reach: %1 pages "
                                        "wait to be stored")
                             .arg(m_kept.size())
                       : QStringLiteral("The database is still busy: %1 pages wait to be stored")
                             .arg(m_kept.size());
    if (m_droppedUnreported > 0) {
        text += QStringLiteral("; the oldest %1 were given up (at most %2 are kept)")
                    .arg(m_droppedUnreported)
                    .arg(MaxKeptPages);
        m_droppedUnreported = 0;
    }
    qWarning().noquote() << text;
    Q_EMIT StatusText(text, false);
}

bool TVelReception::TryStore(TVelMessage& message)
{
    TDataAccess& db = m_system.DataAccess();
    if (!m_batchOpen) {
        // One commit for the pages that are already waiting: a commit per page costs more
        // than the insert, and a burst must not fall behind for it.
        try {
            db.BeginTransaction();
            m_batchOpen = true;
            m_batchCount = 0;
            m_batch.clear();
            m_batchStartMs = m_clock();
            m_commitTimer.start();
            QCoreApplication::postEvent(this, new QEvent(kCommitPages));
        } catch (const EVelDatabaseBusy&) {
            return false;
        } catch (const EVelDatabaseFull& e) {
            OnWriteLost(TOutage::Full, e.Message());
            return false;
        } catch (const EVelDatabaseUnreachable& e) {
            OnWriteLost(TOutage::Unreachable, e.Message());
            return false;
        } catch (const EVelException& e) {
            qWarning().noquote() << e.Message(); // stored one by one instead
        }
    }
    try {
        // The page is shown with its stored number, as after a reload.
        message.Id = db.StoreMessage(message);
        // Repeats that overtook the page, or came while it waited for the database: the
        // insert leaves the row at one copy.
        if (message.Repeats > 1) {
            try {
                db.UpdateRepeats(message.Id, message.Repeats, message.HeardOn);
            } catch (const EVelException& e) {
                ReportStoreFailure(e.Message()); // the page itself is stored
            }
        }
        if (m_batchOpen) {
            ++m_batchCount;
            m_batch.push_back(TVelMessage::Clone(message));
        } else {
            ++m_stored;
        }
        Q_EMIT PageStored(message.Serial, message.Id);
    } catch (const EVelDatabaseBusy&) {
        return false;
    } catch (const EVelDatabaseFull& e) {
        OnWriteLost(TOutage::Full, e.Message());
        return false;
    } catch (const EVelDatabaseUnreachable& e) {
        OnWriteLost(TOutage::Unreachable, e.Message());
        return false;
    } catch (const EVelException& e) {
        // Reported, never thrown out of the event loop: the next page must still arrive.
        ++m_storeFailures;
        ReportStoreFailure(e.Message());
    }
    // Pages shown but not committed are lost by a crash: keep that window small.
    if (m_batchOpen && !m_retryTimer.isActive() &&
        (m_batchCount >= MaxBatchPages || m_clock() - m_batchStartMs >= MaxBatchMs))
        TryCommit();
    return true;
}

void TVelReception::CommitPages()
{
    // While the database is busy the retry commits; trying here too would only wait again.
    if (!m_retryTimer.isActive())
        TryCommit();
}

bool TVelReception::TryCommit()
{
    if (!m_batchOpen)
        return true;
    TDataAccess& db = m_system.DataAccess();
    try {
        db.Commit();
    } catch (const EVelDatabaseBusy&) {
        // SQLite keeps the transaction open after a busy COMMIT: the pages stay in it.
        StartRetry(TOutage::Busy);
        return false;
    } catch (const EVelDatabaseFull& e) {
        OnWriteLost(TOutage::Full, e.Message());
        return false;
    } catch (const EVelDatabaseUnreachable& e) {
        OnWriteLost(TOutage::Unreachable, e.Message());
        return false;
    } catch (const EVelException& e) {
        m_batchOpen = false;
        m_commitTimer.stop();
        db.Rollback();
        m_storeFailures += m_batchCount;
        m_batchCount = 0;
        m_batch.clear();
        ReportStoreFailure(e.Message());
        return true;
    }
    m_batchOpen = false;
    m_commitTimer.stop();
    m_stored += m_batchCount;
    m_batchCount = 0;
    m_batch.clear();
    return true;
}

void TVelReception::RetryKeptPages()
{
    // Space that came back goes to the pages, not to a write-ahead log that keeps growing.
    if (m_outage == TOutage::Full && !m_batchOpen)
        m_system.DataAccess().ReleaseLogSpace();
    const qint64 waiting = qint64(m_kept.size()) + m_batchCount;
    const TOutage outage = m_outage;
    if (!TryCommit() || !StoreKeptPages() || !TryCommit()) {
        if (m_clock() - m_lastReminderMs >= ReminderMs)
            RemindKeptPages();
        return;
    }
    m_retryTimer.stop();
    m_outage = TOutage::None;
    m_lossReported = false;
    QString text = outage == TOutage::Full
                       ? QStringLiteral("The disk of the database has space again: the %1 kept "
                                        "pages are stored")
                             .arg(waiting)
                   : outage == TOutage::Unreachable
                       ? QStringLiteral("The database server is back: the %1 kept pages are "
                                        "stored")
                             .arg(waiting)
                       : QStringLiteral("The database is free again: the kept pages are stored");
    if (m_droppedUnreported > 0) {
        text += QStringLiteral("; %1 more were given up").arg(m_droppedUnreported);
        m_droppedUnreported = 0;
    }
    qWarning().noquote() << text;
    Q_EMIT StatusText(text, false);
}

bool TVelReception::StoreKeptPages()
{
    while (!m_kept.empty()) {
        if (!TryStore(*m_kept.front()))
            return false;
        m_repeatCounts.Stored(m_kept.front()->RepeatKey, m_kept.front()->Id);
        m_kept.pop_front();
    }
    return true;
}

void TVelReception::WaitForBusyDatabase()
{
    if (!m_retryTimer.isActive()) {
        TryCommit();
        return;
    }
    // The end of a run: worth a wait, since every kept page would be lost. A lock is given up
    // within moments; a full disk rarely is, and the stop must not hang on it.
    // A lost server, like a full disk, fails at once and rarely returns within the wait.
    const bool full = m_outage != TOutage::Busy;
    const qint64 deadline = m_clock() + (full ? kFinalFullWaitMs : kFinalWaitMs);
    while (m_retryTimer.isActive() && m_clock() < deadline) {
        RetryKeptPages(); // each try waits for the lock a little
        if (full && m_retryTimer.isActive())
            QThread::msleep(kRetryMs); // a full disk fails at once
    }
    if (!m_retryTimer.isActive())
        return;
    m_retryTimer.stop();
    const qint64 lost = qint64(m_kept.size()) + (m_batchOpen ? m_batchCount : 0);
    m_kept.clear();
    if (m_batchOpen) {
        m_batchOpen = false;
        m_batchCount = 0;
        m_commitTimer.stop();
        try {
            m_system.DataAccess().Rollback();
        } catch (const EVelException&) {
            // Closing the connection ends the transaction anyway.
        }
    }
    m_storeFailures += lost;
    m_batch.clear();
    ReportStoreFailure(QStringLiteral("%1 pages could not be stored: %2")
                           .arg(lost)
                           .arg(m_outage == TOutage::Full
                                    ? QStringLiteral("the disk of the database stayed full")
                                : m_outage == TOutage::Unreachable
                                    ? QStringLiteral("the database server stayed out of reach")
                                    : QStringLiteral("the database stayed busy")));
    m_outage = TOutage::None;
    m_lossReported = false;
}

void TVelReception::ReportStoreFailure(const QString& text)
{
    qWarning().noquote() << text;
    Q_EMIT StatusText(text, false);
}

void TVelReception::OnHit(TVelMessage& message)
{
    if (message.AlertSoundOn)
        SoundService().PlayFile(message.SoundFile);
    TPopAlert* popup = message.PopAlert();
    if (m_popups && popup && popup->Enabled()) {
        const TOccurrence& occurrence = message.OccurrenceSettings();
        if (message.OccurrenceHit && occurrence.PopupEnabled() && popup->Usage(1)) {
            TPopAlert shown(popup->OwnerId(), popup->OwnerKind());
            shown.CopyFrom(*popup);
            Expand(occurrence.UseUniqueMsg() ? occurrence.FormatStr() : popup->FormatStr(), message,
                   shown.Lines);
            m_popups->ShowPopup(shown);
        }
        if (popup->Usage(0)) {
            Expand(popup->FormatStr(), message, popup->Lines);
            m_popups->ShowPopup(*popup);
        }
    }
    // E-mail goes through the gateway when its e-mail path is on, else through the sender.
    TOndraServer4* gateway = m_system.GatewayClient();
    if (message.Email()) {
        if (gateway && m_system.GatewayEmailEnabled())
            gateway->SendMessageHit(message, omkEmail);
        else
            m_system.EmailSender().EmailMessageHit(message);
    }
    if (gateway) {
        if (message.Page())
            gateway->SendMessageHit(message, omkPage);
        if (message.SMS())
            gateway->SendMessageHit(message, omkSMS);
    }
    Q_EMIT HitArrived(message);
}

void TVelReception::OnAlarmSeen(int channelNo, int alarmId)
{
    TVelChannel* channel = m_system.Channels().FindChannel(channelNo);
    TVelAlarm* alarm = channel ? channel->Alarms().FindAlarm(alarmId) : nullptr;
    if (!alarm)
        return;
    alarm->Restart();
    CloseAlarmPopups(*alarm);
    SetAlarmChannel(channelNo, channel->Alarms().ActiveCount() > 0);
}

void TVelReception::OnAlarmFired(int channelNo, TVelAlarm& alarm)
{
    // E-mail goes through the gateway when its e-mail path is on, else through the sender.
    TOndraServer4* gateway = m_system.GatewayClient();
    if (alarm.Flag(asEmail)) {
        if (gateway && m_system.GatewayEmailEnabled())
            gateway->SendAlarm(alarm, omkEmail);
        else
            m_system.EmailSender().EmailAlarmHit(alarm);
    }
    if (gateway) {
        if (alarm.Flag(asPage))
            gateway->SendAlarm(alarm, omkPage);
        if (alarm.Flag(asMobile))
            gateway->SendAlarm(alarm, omkSMS);
    }
    const TAlarmTags tags(alarm);
    TPopAlert& popup = alarm.PopAlert();
    if (m_popups && popup.Enabled()) {
        Expand(popup.FormatStr(), tags, popup.Lines);
        m_popups->ShowPopup(popup);
    }
    TAlertLog& log = m_system.AlertLog();
    if (log.LogEnabled())
        log.AddAlarmEntry(ExpandToText(log.FmtStr(), tags));
    SetAlarmChannel(channelNo, true);
    Q_EMIT AlarmFired(channelNo, alarm.Name());
}

void TVelReception::OnStatus(const TVelThreadInfo& info)
{
    if (info.Meter) {
        Q_EMIT LevelReport(info.Text);
        return;
    }
    Q_EMIT StatusText(info.Text, info.Success);
    if (info.Success)
        MessageBoxes().Info(info.Text);
}

void TVelReception::CloseAlarmPopups(const TVelAlarm& alarm)
{
    if (m_popups)
        m_popups->ClosePopups(alarm.PopAlert().GetCaption());
}

void TVelReception::ClearAlarms(int channelNo)
{
    TVelChannel* channel = m_system.Channels().FindChannel(channelNo);
    if (!channel)
        return;
    channel->Alarms().RestartAll();
    for (int i = 0; i < channel->Alarms().Count(); ++i)
        CloseAlarmPopups(*channel->Alarms().Alarm(i));
    SetAlarmChannel(channelNo, false);
}

void TVelReception::ClearAllAlarms()
{
    TVelChannels& channels = m_system.Channels();
    channels.RestartAllAlarms();
    m_alarmChannels.clear();
    for (int c = 0; c < channels.Count(); ++c) {
        for (int i = 0; i < channels.Channel(c)->Alarms().Count(); ++i)
            CloseAlarmPopups(*channels.Channel(c)->Alarms().Alarm(i));
    }
    Q_EMIT AlarmChannelsChanged(AlarmChannelsText());
}

void TVelReception::SetAlarmChannel(int channelNo, bool active)
{
    if (active)
        m_alarmChannels.insert(channelNo);
    else
        m_alarmChannels.remove(channelNo);
    Q_EMIT AlarmChannelsChanged(AlarmChannelsText());
}

QString TVelReception::AlarmChannelsText() const
{
    if (m_alarmChannels.isEmpty())
        return QString();
    QList<int> channels = m_alarmChannels.values();
    std::sort(channels.begin(), channels.end());
    QStringList parts;
    for (int channel : channels)
        parts << QStringLiteral(" %1").arg(channel);
    // Each number is written as a space and the number: "Alarm on channel:  1, 3".
    return QStringLiteral("Alarm on channel: ") + parts.join(QLatin1Char(','));
}

} // namespace tarvex
