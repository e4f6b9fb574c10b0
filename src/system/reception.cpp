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
#include "notify/formatstring.h"
#include "notify/ondraserver.h"
#include "notify/outmsg.h"
#include "store/dataaccess.h"
#include "system/velsystem.h"

#include <QCoreApplication>
#include <QDebug>
#include <algorithm>

namespace tarvex {

TVelReception::TVelReception(TVelSystem& system, QObject* parent)
    : QObject(parent), m_system(system)
{
    m_system.SetEventTarget(this);
    HookAlarms();
}

// Ends a batch of stored pages; posted behind the page events already waiting.
static const QEvent::Type kCommitPages = static_cast<QEvent::Type>(QEvent::registerEventType());

TVelReception::~TVelReception()
{
    CommitPages();
    m_system.SetEventTarget(nullptr);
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
    CommitPages();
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
    if (!message.Filtered && message.Store)
        StorePage(message);
    if (message.Filtered)
        OnHit(message);
    else
        Q_EMIT PageReceived(message);
    if (message.Display)
        Q_EMIT PageArrived(message);
}

void TVelReception::StorePage(const TVelMessage& message)
{
    TDataAccess& db = m_system.DataAccess();
    if (!m_batchOpen) {
        // One commit for the pages that are already waiting: a commit per page costs more
        // than the insert, and a burst must not fall behind for it.
        try {
            db.BeginTransaction();
            m_batchOpen = true;
            m_batchCount = 0;
            QCoreApplication::postEvent(this, new QEvent(kCommitPages));
        } catch (const EVelException& e) {
            qWarning().noquote() << e.Message(); // stored one by one instead
        }
    }
    try {
        db.StoreMessage(message);
        if (m_batchOpen)
            ++m_batchCount;
        else
            ++m_stored;
    } catch (const EVelException& e) {
        // Reported, never thrown out of the event loop: the next page must still arrive.
        ++m_storeFailures;
        ReportStoreFailure(e.Message());
    }
}

void TVelReception::CommitPages()
{
    if (!m_batchOpen)
        return;
    m_batchOpen = false;
    TDataAccess& db = m_system.DataAccess();
    try {
        db.Commit();
        m_stored += m_batchCount;
    } catch (const EVelException& e) {
        db.Rollback();
        m_storeFailures += m_batchCount;
        ReportStoreFailure(e.Message());
    }
    m_batchCount = 0;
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
    // The e-mail sender takes the hit here once it exists, unless the gateway carries e-mail.
    if (TOndraServer4* gateway = m_system.GatewayClient()) {
        if (message.Email() && m_system.GatewayEmailEnabled())
            gateway->SendMessageHit(message, omkEmail);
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
    // The e-mail sender sends the alarm here once it exists, unless the gateway carries e-mail.
    if (TOndraServer4* gateway = m_system.GatewayClient()) {
        if (alarm.Flag(asEmail) && m_system.GatewayEmailEnabled())
            gateway->SendAlarm(alarm, omkEmail);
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
