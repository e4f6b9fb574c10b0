/*
 * Watchdog alarms of one channel and the list that owns them. Each TVelAlarm runs a watch timer
 * that calls Fire after every interval without a sign of life; Fire raises the alarm and starts a
 * sound timer. Through hooks set in HookUp, its list counts raised alarms and blinks the channel's
 * indicator until the last one is lowered. CheckSeen, StartAll, StopAll and RestartAll drive the
 * alarms. Load and Save move settings, pop alert and recipients through the database, while the
 * test and preview methods swap in temporary sound or display settings and later put the saved
 * ones back.
 */
#include "filtering/alarm.h"

#include "core/exceptions.h"
#include "core/messageboxes.h"
#include "core/textutils.h"
#include "filtering/filter.h"
#include "filtering/popalert.h"
#include "filtering/soundservice.h"
#include "filtering/textsearch.h"
#include "filtering/velwave.h"
#include "notify/outmsg.h"
#include "store/dataaccess.h"
#include "store/folders.h"
#include "store/transaction.h"

#include <QFileInfo>
#include <algorithm>
#include <climits>

namespace tarvex {

namespace {

// Converts a seconds setting to a timer period, clamped to 1..INT_MAX in 64 bits: 20 gives 20000,
// 0 or a negative gives 1, and 3,000,000 gives INT_MAX instead of overflowing.
int SecondsToMs(int seconds)
{
    return int(std::clamp<qint64>(qint64(seconds) * 1000, 1, INT_MAX));
}

// Keeps a default path only if that file exists; otherwise returns the fallback, which is an empty
// path for the wave file or a built-in image name.
QString ExistingOr(const QString& path, const QString& fallback)
{
    return QFileInfo::exists(path) ? path : fallback;
}

} // namespace

// The owner is cast to TVelAlarms to reach its database, so an alarm must be created by such a
// list; the wave file starts empty when the default sound file is missing.
TVelAlarm::TVelAlarm(int id, TVelObjectList* owner)
    : TVelObjectId(QStringLiteral("alarm"), id, owner),
      m_wawFile(ExistingOr(DefaultAlertSoundPath(), QString())),
      m_popAlert(std::make_unique<TPopAlert>(id, okAlarm)),
      m_recipients(std::make_unique<TRecipientLists>(
          id, okAlarm, static_cast<TVelAlarms*>(owner)->Database())),
      m_watchTimer(AlarmClock().MakeTimer()),
      m_soundTimer(AlarmClock().MakeTimer())
{
    // The timers are owned members, destroyed together with the alarm that their ticks call back.
    m_watchTimer->OnTick = [this] { Fire(); };
    m_soundTimer->OnTick = [this] { SoundTick(); };
}

TVelAlarm::~TVelAlarm()
{
    // An alarm removed while active must not keep its channel's indicator lit.
    if (m_isRaised && !m_testMode && OnTurnedOff) {
        // Lowered before the hook runs so the list's handler sees a lowered alarm; that handler
        // decrements the list's active count.
        m_isRaised = false;
        OnTurnedOff(*this);
    }
}

// Slots 6 and 7 are null, so SetFlag(asWatching, true) or SetFlag(asIsRaised, true) does nothing;
// indexes below 0 or above 8 also give nullptr.
bool* TVelAlarm::SwitchField(int index)
{
    // Indexes 6 (watching) and 7 (raised) are states, not settings: read only.
    bool* const fields[] = {&m_enabled,  &m_page,       &m_email, &m_mobile,      &m_isCustom,
                            &m_useMsgText, nullptr,     nullptr,  &m_partialMatch};
    return index >= 0 && index < int(std::size(fields)) ? fields[index] : nullptr;
}

bool TVelAlarm::Flag(int index) const
{
    // The two state flags are answered here because SwitchField has no field for them; the
    // const_cast below only reads.
    if (index == asWatching)
        return m_watching.load();
    if (index == asIsRaised)
        return m_isRaised;
    const bool* field = const_cast<TVelAlarm*>(this)->SwitchField(index);
    return field && *field;
}

void TVelAlarm::SetFlag(int index, bool value)
{
    if (bool* field = SwitchField(index))
        Change(*field, value);
}

void TVelAlarm::SetChannelNo(int channelNo)
{
    // Channel numbers outside 1..4 are dropped silently, so a stored row with channel 0 leaves the
    // current channel.
    if (channelNo >= 1 && channelNo <= 4)
        Change(m_channelNo, channelNo);
}

void TVelAlarm::SetAlarmCapcode(int capcode)
{
    Change(m_capcode, capcode);
}
void TVelAlarm::SetAlarmInterval(int seconds)
{
    Change(m_interval, seconds);
}
void TVelAlarm::SetSearchType(int searchType)
{
    Change(m_searchType, searchType);
}
void TVelAlarm::SetSearchText(const QString& text)
{
    Change(m_searchText, text);
}
void TVelAlarm::SetSoundFrequency(int hz)
{
    Change(m_soundFrequency, hz);
}
void TVelAlarm::SetSoundDuration(int ms)
{
    Change(m_soundDuration, ms);
}

void TVelAlarm::SetRepeatInterval(int ms)
{
    // Marks modified even for an unchanged value; a running sound timer is restarted so the new
    // period takes effect at once.
    m_repeatInterval = ms;
    MarkModified();
    if (m_soundTimer->IsRunning())
        m_soundTimer->Start(std::max(ms, 1));
}

bool TVelAlarm::SetSoundFile(const QString& path)
{
    // An unchanged path is accepted without checking the file again.
    if (path == m_wawFile)
        return true;
    const QString problem = TVelWave::CheckSoundFile(path);
    if (!problem.isEmpty()) {
        // The old file stays: a mistyped choice must not silence the alarm.
        MessageBoxes().Error(
            QStringLiteral("%1 for alarm on Channel %2").arg(problem).arg(m_channelNo));
        return false;
    }
    m_wawFile = path;
    MarkModified();
    return true;
}

void TVelAlarm::StartWatch()
{
    // Watching needs an enabled alarm with a positive capcode and interval; otherwise the call
    // does nothing and IsWatching stays false.
    if (!m_enabled || m_capcode <= 0 || m_interval <= 0)
        return;
    m_periodStart = AlarmClock().Now();
    // The period start is reset, but a timer that already runs is not restarted.
    if (!m_watchTimer->IsRunning())
        m_watchTimer->Start(SecondsToMs(m_interval));
    m_watching = true;
}

void TVelAlarm::StopWatch()
{
    // Lowered first so the list's active count drops and, at zero, blinking stops; then the sound
    // and watch timers stop and the period start is cleared.
    SetRaised(false);
    m_soundTimer->Stop();
    m_periodStart = 0;
    m_watchTimer->Stop();
    m_watching = false;
}

void TVelAlarm::Restart()
{
    // An alarm that does not watch stays stopped, so a restart never starts watching.
    if (!m_watchTimer->IsRunning())
        return;
    SetRaised(false);
    m_soundTimer->Stop();
    m_periodStart = AlarmClock().Now();
    // Start restarts a running timer, so the next Fire comes a full interval from now.
    m_watchTimer->Start(SecondsToMs(m_interval));
}

bool TVelAlarm::IsSeen(int capcode, const QString& text) const
{
    if (capcode != m_capcode)
        return false;
    // With message text off, the capcode alone is a sign of life; otherwise the text must also
    // match by search type, search text and partial flag.
    return !m_useMsgText || AlarmTextMatches(text, m_searchType, m_searchText, m_partialMatch);
}

void TVelAlarm::Fire()
{
    // Only the first fire calls OnTurnedOn; later fires, one per interval, keep the alarm raised.
    SetRaised(true);
    const TDateTime now = AlarmClock().Now();
    // The period that just ended is kept for the Time From and Time To tags, and a new period
    // starts now.
    m_lastPeriodStart = m_periodStart;
    m_lastFired = now;
    m_periodStart = now;
    if (!m_testMode && OnFire)
        OnFire(*this);
    m_soundTimer->Start(std::max(m_repeatInterval, 1));
}

void TVelAlarm::SoundTick()
{
    // A custom tone beeps on every other tick: with a 200 ms repeat interval the first tick beeps
    // and the second is silent, giving one beep each 400 ms until the sound timer stops.
    if (m_isCustom) {
        const bool sound = !m_beepPhase;
        m_beepPhase = !m_beepPhase;
        if (sound)
            SoundService().Beep(m_soundFrequency, m_soundDuration);
        return;
    }
    // A wave file plays once per fire, because the sound timer stops after this first tick.
    SoundService().Stop();
    SoundService().PlayFile(m_wawFile);
    m_soundTimer->Stop();
}

void TVelAlarm::SetRaised(bool raised)
{
    // In test mode nothing is raised or lowered and no hook runs; only a real change calls a hook,
    // so the list's active count moves once per transition.
    if (m_testMode || raised == m_isRaised)
        return;
    m_isRaised = raised;
    const auto& hook = raised ? OnTurnedOn : OnTurnedOff;
    if (hook)
        hook(*this);
}

void TVelAlarm::TestCustomSound(int frequency, int duration, int interval)
{
    // Only the first test call saves the real settings, so a second test before StopTest does not
    // overwrite them with test values.
    if (!m_testMode)
        m_saved = {m_soundFrequency, m_soundDuration, m_repeatInterval, m_wawFile, m_isCustom};
    m_testMode = true;
    m_isCustom = true;
    m_soundFrequency = frequency;
    m_soundDuration = duration;
    m_repeatInterval = interval;
    m_soundTimer->Start(std::max(interval, 1));
}

void TVelAlarm::TestWaveSound(const QString& file, int interval)
{
    if (!m_testMode)
        m_saved = {m_soundFrequency, m_soundDuration, m_repeatInterval, m_wawFile, m_isCustom};
    m_testMode = true;
    m_isCustom = false;
    m_wawFile = file;
    m_repeatInterval = interval;
    m_soundTimer->Start(std::max(interval, 1));
}

void TVelAlarm::StopTest()
{
    // The sound timer stops even outside test mode, which also silences a raised alarm; saved
    // settings are restored only after a test.
    m_soundTimer->Stop();
    if (!m_testMode)
        return;
    m_soundFrequency = m_saved.frequency;
    m_soundDuration = m_saved.duration;
    m_repeatInterval = m_saved.repeat;
    m_wawFile = m_saved.file;
    m_isCustom = m_saved.isCustom;
    m_testMode = false;
}

const QStringList& TVelAlarm::TagNames()
{
    // GetTagValue switches on each name's position here, so the order must match its cases.
    static const QStringList names = {
        QStringLiteral("Alarm Id"),      QStringLiteral("Alarm Name"),
        QStringLiteral("Channel No"),    QStringLiteral("Capcode"),
        QStringLiteral("Interval"),      QStringLiteral("Search Text"),
        QStringLiteral("Time From"),     QStringLiteral("Time To"),
        QStringLiteral("Send Email To"), QStringLiteral("Send Page To"),
        QStringLiteral("Send SMS To"),
    };
    return names;
}

QString TVelAlarm::GetTagValue(const QString& tag, bool* known) const
{
    const QStringList& names = TagNames();
    // Tags match ignoring ASCII case; an unknown tag yields the end position, index 11, which
    // takes the default branch with an empty value and known false.
    const auto found = std::find_if(names.begin(), names.end(), [&tag](const QString& name) {
        return SameTextAscii(name, tag);
    });
    if (known)
        *known = found != names.end();
    switch (found - names.begin()) {
    case 0:
        return QString::number(Id());
    case 1:
        return Name();
    case 2:
        return QString::number(m_channelNo);
    case 3:
        return QString::number(m_capcode);
    case 4:
        return QString::number(m_interval);
    case 5:
        return m_searchText;
    case 6:
        return VelDateTimeText(m_lastPeriodStart);
    case 7:
        // TDateTime counts days, so the interval in seconds is divided by 86400: 20 seconds adds
        // about 0.000231 days to the period start.
        return VelDateTimeText(m_lastPeriodStart + double(m_interval) / 86400.0);
    case 8:
        return m_recipients->Email().GetAddressesText();
    case 9:
        return m_recipients->Page().GetAddressesText();
    case 10:
        return m_recipients->SMS().GetAddressesText();
    default:
        return QString();
    }
}

TDataAccess& TVelAlarm::Db() const
{
    // Uses the owning list's database through RequireDatabase, with a label naming this alarm.
    return RequireDatabase(static_cast<TVelAlarms*>(Owner())->Database(),
                           QStringLiteral("Alarm \"%1\"").arg(Name()));
}

// Builds the stored row from the public getters; the boolean columns come through Flag by
// TAlarmSwitch index.
static TAlarmRow AlarmRow(const TVelAlarm& alarm)
{
    TAlarmRow row;
    row.AlarmId = alarm.Id();
    row.ChannelNo = alarm.ChannelNo();
    row.AlarmCapcode = alarm.AlarmCapcode();
    row.AlarmInterval = alarm.AlarmInterval();
    row.IsCustom = alarm.Flag(asIsCustom);
    row.Page = alarm.Flag(asPage);
    row.Email = alarm.Flag(asEmail);
    row.Mobile = alarm.Flag(asMobile);
    row.SoundFrequency = alarm.SoundFrequency();
    row.SoundDuration = alarm.SoundDuration();
    row.RepeatInterval = alarm.RepeatInterval();
    row.WawFile = alarm.WawFile();
    row.AlarmEnabled = alarm.Flag(asEnabled);
    row.UseMsgText = alarm.Flag(asUseMsgText);
    row.SearchType = alarm.SearchType();
    row.SearchText = alarm.SearchText();
    row.PartialMatch = alarm.Flag(asPartialMatch);
    row.AlarmName = alarm.Name();
    return row;
}

void TVelAlarm::Insert()
{
    Db().InsertAlarm(AlarmRow(*this));
}
void TVelAlarm::Update()
{
    Db().UpdateAlarm(AlarmRow(*this));
}
void TVelAlarm::Delete()
{
    Db().DeleteAlarm(Id());
}

void TVelAlarm::Load()
{
    TDataAccess& db = Db();
    TAlarmRow row;
    row.AlarmId = Id();
    // Without a stored row the alarm keeps its current settings.
    if (!db.LoadAlarm(row))
        return;
    // Values go through the setters so their checks apply: a channel outside 1..4 or a sound file
    // that fails its check leaves the current value.
    SetChannelNo(row.ChannelNo);
    SetAlarmCapcode(row.AlarmCapcode);
    SetAlarmInterval(row.AlarmInterval);
    SetFlag(asIsCustom, row.IsCustom);
    SetFlag(asPage, row.Page);
    SetFlag(asEmail, row.Email);
    SetFlag(asMobile, row.Mobile);
    SetSoundFrequency(row.SoundFrequency);
    SetSoundDuration(row.SoundDuration);
    SetRepeatInterval(row.RepeatInterval);
    // An empty stored file keeps the default chosen by the constructor.
    if (!row.WawFile.isEmpty())
        SetSoundFile(row.WawFile);
    SetFlag(asEnabled, row.AlarmEnabled);
    SetFlag(asUseMsgText, row.UseMsgText);
    SetSearchType(row.SearchType);
    SetSearchText(row.SearchText);
    SetFlag(asPartialMatch, row.PartialMatch);
    SetName(row.AlarmName);
    SetFlags(false, false);
    // The pop alert and recipients are read, and the pop alert written back, inside one
    // transaction committed at the end.
    TTransaction transaction(db);
    m_popAlert->Load(db);
    m_popAlert->Save(db);
    m_recipients->Load();
    transaction.Commit();
}

void TVelAlarm::Save()
{
    TDataAccess& db = Db();
    // Base settings, pop alert and recipients are written in one transaction, committed only after
    // all three.
    TTransaction transaction(db);
    TVelObjectId::Save();
    m_popAlert->Save(db);
    m_recipients->SaveAll();
    transaction.Commit();
}

void TVelAlarm::Describe(QStringList& lines) const
{
    TVelObjectId::Describe(lines);
    lines << QStringLiteral("Enabled: ") + YesNo(m_enabled);
    lines << QStringLiteral("Alarm Interval: ") + QString::number(m_interval);
    lines << QStringLiteral("Alarm Capcode:") + QString::number(m_capcode);
    lines << QStringLiteral("Alarm Channel: ") + QString::number(m_channelNo);
    lines << QStringLiteral("Using Message Text: ") + YesNo(m_useMsgText);
    lines << QStringLiteral("Search For: ") + SearchTypeText(m_searchType);
    lines << QStringLiteral("Search Text: ") + m_searchText;
    lines << QStringLiteral("Alert Sound Type: ") +
                 (m_isCustom ? QStringLiteral("Custom") : QStringLiteral("File"));
    lines << QStringLiteral("Alert File: ") + m_wawFile;
    lines << QStringLiteral("Custom Sound Frequency: ") + QString::number(m_soundFrequency);
    lines << QStringLiteral("Custom Sound Duration: ") + QString::number(m_soundDuration);
    // The recipient lists receive the email, page and mobile switches to describe themselves.
    m_recipients->Describe(lines, m_email, m_page, m_mobile);
    lines << QStringLiteral("Popup Enabled: ") + YesNo(m_popAlert->Enabled());
}

// The list of a channel.

static int CheckedChannel(int channelNo)
{
    // Only channel 0 is refused; since this runs in the member initializer, the throw ends
    // construction before any timer is made.
    if (channelNo == 0)
        throw EVelIncompleteObject(QStringLiteral("Could not create Alarms without channel id"));
    return channelNo;
}

// The images default to the default files if they exist, else to the built-in names.
TVelAlarms::TVelAlarms(int channelNo, TDataAccess* db)
    : TVelObjectListId(QStringLiteral("Alarms")), m_channelNo(CheckedChannel(channelNo)), m_db(db),
      m_blinkTimer(AlarmClock().MakeTimer()),
      m_imageOn(ExistingOr(DefaultAlarmOnImagePath(), BuiltInOn)),
      m_imageOff(ExistingOr(DefaultAlarmOffImagePath(), BuiltInOff))
{
    m_blinkTimer->OnTick = [this] { BlinkTick(); };
}

TVelAlarms::~TVelAlarms()
{
    // The whole list goes: its alarms no longer report to it or to the window.
    for (int i = 0; i < Count(); ++i) {
        // Hooks are cleared before Clear so alarms destroyed with the list neither call back into
        // it nor report to the window.
        Alarm(i)->OnFire = nullptr;
        Alarm(i)->OnTurnedOn = nullptr;
        Alarm(i)->OnTurnedOff = nullptr;
    }
    Clear();
}

void TVelAlarms::HookUp(TVelAlarm& alarm)
{
    alarm.OnFire = [this](TVelAlarm& fired) {
        // Blinking starts only if not already running, so repeated fires do not reset the blink
        // period.
        if (!m_blinkTimer->IsRunning())
            m_blinkTimer->Start(std::max(m_blinkInterval, 1));
        if (OnFire)
            OnFire(fired);
    };
    alarm.OnTurnedOn = [this](TVelAlarm& on) {
        // SetRaised calls this only on a real transition, so the count matches the raised alarms.
        ++m_activeCount;
        if (OnTurnedOn)
            OnTurnedOn(on);
    };
    alarm.OnTurnedOff = [this](TVelAlarm& off) {
        --m_activeCount;
        // Clamped at zero; blinking stops only when the last raised alarm is lowered: with two
        // raised and one lowered the count is 1 and the indicator keeps blinking.
        if (m_activeCount <= 0) {
            m_activeCount = 0;
            StopBlinking();
        }
        if (OnTurnedOff)
            OnTurnedOff(off);
    };
}

TVelAlarm* TVelAlarms::AddNew(int id)
{
    auto* alarm = TVelObjectListId::AddNew<TVelAlarm>(id);
    // The new alarm takes the list's channel before the hooks are attached.
    alarm->SetChannelNo(m_channelNo);
    HookUp(*alarm);
    return alarm;
}

bool TVelAlarms::CheckSeen(int capcode, const QString& text, std::vector<int>& alarmIds) const
{
    // Cleared first so the result holds only this call's ids; alarms that do not watch are
    // skipped.
    alarmIds.clear();
    for (int i = 0; i < Count(); ++i) {
        const TVelAlarm* alarm = Alarm(i);
        if (alarm->IsWatching() && alarm->IsSeen(capcode, text))
            alarmIds.push_back(alarm->Id());
    }
    return !alarmIds.empty();
}

void TVelAlarms::StartAll()
{
    for (int i = 0; i < Count(); ++i)
        Alarm(i)->StartWatch();
}

void TVelAlarms::StopAll()
{
    for (int i = 0; i < Count(); ++i)
        Alarm(i)->StopWatch();
    // Blinking stops and the indicator is cleared whatever the active count is.
    StopBlinking();
}

void TVelAlarms::RestartAll()
{
    for (int i = 0; i < Count(); ++i)
        Alarm(i)->Restart();
    StopBlinking();
}

void TVelAlarms::SaveAll()
{
    TVelObjectListId::SaveAll();
    SaveDisplay();
}

int TVelAlarms::NextFreeId() const
{
    // Without a database the base list's numbering is used.
    return m_db ? m_db->NextAlarmId() : TVelObjectListId::NextFreeId();
}

void TVelAlarms::Load(const TProgress& progress)
{
    TVelObjectList::Load(progress);
    if (!m_db)
        return;
    QStringList keys;
    m_db->AlarmKeys(m_channelNo, keys);
    for (const QString& key : keys) {
        bool ok = false;
        const int id = key.toInt(&ok);
        // Keys that are not integers, ids below 1 and ids already in the list are skipped; AddNew
        // gives each new alarm the channel and hooks before it loads itself.
        if (ok && id > 0 && !FindById(id))
            AddNew(id)->Load();
    }
    TAlarmDisplayRow row;
    row.ChannelNo = m_channelNo;
    // A stored row supplies interval and images, which SetImage may still replace with built-ins;
    // with none, the defaults of 200 ms and built-in images are set and SaveDisplay inserts a row.
    if (m_db->LoadAlarmDisplay(row)) {
        m_blinkInterval = row.RepeatInterval;
        SetImage(0, row.ImageOn);
        SetImage(1, row.ImageOff);
        m_displayStored = true;
    } else {
        SetImage(0, BuiltInOn);
        SetImage(1, BuiltInOff);
        m_blinkInterval = 200;
        SaveDisplay();
    }
}

void TVelAlarms::SortBy(int field, int direction)
{
    // Only 1 sorts ascending; every other direction sorts descending.
    const bool ascending = direction == 1;
    Sort([field, ascending](const TVelObject& a, const TVelObject& b) {
        const auto& x = static_cast<const TVelAlarm&>(a);
        const auto& y = static_cast<const TVelAlarm&>(b);
        // Differences are taken in 64 bits so large values do not overflow: 2,000,000,000 minus
        // -2,000,000,000 stays positive. Names compare after ASCII lowercasing, and fields other
        // than 1..3 sort by id.
        qint64 order = 0;
        switch (field) {
        case 1:
            order = QString::compare(AsciiLower(x.Name()), AsciiLower(y.Name()));
            break;
        case 2:
            order = qint64(x.AlarmCapcode()) - y.AlarmCapcode();
            break;
        case 3:
            order = qint64(x.AlarmInterval()) - y.AlarmInterval();
            break;
        default:
            order = qint64(x.Id()) - y.Id();
            break;
        }
        return ascending ? order < 0 : order > 0;
    });
}

QString TVelAlarms::GetImageName(int index) const
{
    return index == 0 ? m_imageOn : index == 1 ? m_imageOff : QString();
}

void TVelAlarms::SetImage(int index, const QString& name)
{
    if (index != 0 && index != 1)
        return;
    QString& image = index == 0 ? m_imageOn : m_imageOff;
    if (name == image)
        return;
    const QFileInfo info(name);
    // Only an existing regular file with a bmp suffix in any case is kept: alert.BMP is accepted,
    // while alert.png or a missing file becomes the slot's built-in name.
    const bool usable = info.isFile() && SameTextAscii(info.suffix(), QStringLiteral("bmp"));
    image = usable ? name : (index == 0 ? BuiltInOn : BuiltInOff);
}

void TVelAlarms::SetBlinkInterval(int ms)
{
    // Not stored here; SaveDisplay stores it. A running blink restarts with the new period.
    m_blinkInterval = ms;
    if (m_blinkTimer->IsRunning())
        m_blinkTimer->Start(std::max(ms, 1));
}

void TVelAlarms::SaveDisplay()
{
    if (!m_db)
        return;
    TAlarmDisplayRow row{m_channelNo, m_blinkInterval, m_imageOn, m_imageOff};
    // The first save inserts the row and every later one updates it.
    if (m_displayStored) {
        m_db->UpdateAlarmDisplay(row);
    } else {
        m_db->InsertAlarmDisplay(row);
        m_displayStored = true;
    }
}

bool TVelAlarms::IsBlinking() const
{
    return m_blinkTimer->IsRunning();
}

void TVelAlarms::BlinkTick()
{
    // The first tick after StopBlinking shows the on image, then images alternate; with no
    // indicator only the phase changes.
    const bool showOn = !m_blinkPhase;
    m_blinkPhase = !m_blinkPhase;
    if (m_indicator)
        m_indicator->ShowImage(showOn ? m_imageOn : m_imageOff);
}

void TVelAlarms::StopBlinking()
{
    m_blinkTimer->Stop();
    // The phase is reset so the next blink starts with the on image.
    m_blinkPhase = false;
    if (m_indicator)
        m_indicator->Clear();
}

void TVelAlarms::Preview(TAlarmIndicator* indicator, const QString& onImage, int blinkInterval,
                         const QString& offImage)
{
    // The real display is saved only on the first preview, so repeated previews keep it; the
    // preview blinks on its own indicator whether or not any alarm is raised.
    if (!m_previewing)
        m_savedDisplay = {m_imageOn, m_imageOff, m_blinkInterval, m_indicator};
    m_previewing = true;
    m_indicator = indicator;
    SetImage(0, onImage);
    SetImage(1, offImage);
    m_blinkInterval = blinkInterval;
    m_blinkTimer->Start(std::max(blinkInterval, 1));
}

void TVelAlarms::EndPreview()
{
    if (!m_previewing)
        return;
    // Stops and clears the preview indicator before the saved one is restored.
    StopBlinking();
    m_imageOn = m_savedDisplay.on;
    m_imageOff = m_savedDisplay.off;
    m_blinkInterval = m_savedDisplay.interval;
    m_indicator = m_savedDisplay.indicator;
    m_previewing = false;
    // Alarms that are still active go on blinking on the window.
    if (m_activeCount > 0)
        m_blinkTimer->Start(std::max(m_blinkInterval, 1));
}

} // namespace tarvex
