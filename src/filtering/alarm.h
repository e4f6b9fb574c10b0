#pragma once
// Watchdog alarms: each guards one capcode on one channel and fires when that capcode has not
// been received for its interval, again after every further interval, until it is seen or
// cleared. Each channel owns one TVelAlarms, which also drives the channel's blinking alarm
// indicator. Timers, sounds and events run on the user-interface thread; channel threads only
// call CheckSeen under the channel list's shared lock.

#include "core/datetime.h"
#include "core/object.h"
#include "filtering/alarmclock.h"
#include "notify/formatstring.h"
#include "notify/outmsg.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace tarvex {

class TDataAccess;
class TPopAlert;
class TVelAlarms;

enum TAlarmSwitch { asEnabled = 0, asPage = 1, asEmail = 2, asMobile = 3, asIsCustom = 4,
                    asUseMsgText = 5, asWatching = 6, asIsRaised = 7, asPartialMatch = 8 };

// The picture control that shows a channel's alarm state; the window implements it.
class TAlarmIndicator {
public:
    virtual ~TAlarmIndicator() = default;
    // imageName is a .bmp path or a built-in name ("VEL_ALARM_ON", "VEL_ALARM_OFF").
    virtual void ShowImage(const QString& imageName) = 0;
    virtual void Clear() = 0;
};

class TVelAlarm : public TVelObjectId {
public:
    TVelAlarm(int id, TVelObjectList* owner);
    ~TVelAlarm() override;

    int ChannelNo() const { return m_channelNo; }
    int AlarmCapcode() const { return m_capcode; }
    int AlarmInterval() const { return m_interval; }
    int SearchType() const { return m_searchType; }
    const QString& SearchText() const { return m_searchText; }
    int SoundFrequency() const { return m_soundFrequency; }
    int SoundDuration() const { return m_soundDuration; }
    int RepeatInterval() const { return m_repeatInterval; }
    const QString& WawFile() const { return m_wawFile; }
    bool IsRaised() const { return m_isRaised; }
    bool IsWatching() const { return m_watching.load(); }
    TDateTime PeriodStart() const { return m_periodStart; }
    TDateTime LastPeriodStart() const { return m_lastPeriodStart; }
    TDateTime LastFired() const { return m_lastFired; }
    bool InTestMode() const { return m_testMode; }

    TPopAlert& PopAlert() const { return *m_popAlert; }
    TEmailList& EmailList() const { return m_recipients->Email(); }
    TPageList& PageList() const { return m_recipients->Page(); }
    TSMSList& SMSList() const { return m_recipients->SMS(); }

    // Index 0..8 as TAlarmSwitch (6 and 7 read only); other indexes read false.
    bool Flag(int index) const;
    void SetFlag(int index, bool value);
    // Values outside 1..4 are ignored.
    void SetChannelNo(int channelNo);
    void SetAlarmCapcode(int capcode);
    void SetAlarmInterval(int seconds);
    void SetSearchType(int searchType);
    void SetSearchText(const QString& text);
    void SetSoundFrequency(int hz);
    void SetSoundDuration(int ms);
    // Also changes a running sound timer; always marks the alarm modified.
    void SetRepeatInterval(int ms);
    // Checks the file; on failure shows the reason in the error box and keeps the old file.
    bool SetSoundFile(const QString& path);

    void StartWatch();
    void StopWatch();
    // Counts a full interval anew; only for an alarm that watches.
    void Restart();
    // Whether a message with this capcode and text is a sign of life for the alarm.
    bool IsSeen(int capcode, const QString& text) const;

    void TestCustomSound(int frequency, int duration, int interval);
    void TestWaveSound(const QString& file, int interval);
    void StopTest();

    // The value of an alarm tag of the format strings; known tells whether the tag exists.
    QString GetTagValue(const QString& tag, bool* known = nullptr) const;
    static const QStringList& TagNames();

    // Hooks set by the owning list.
    std::function<void(TVelAlarm&)> OnFire;
    std::function<void(TVelAlarm&)> OnTurnedOn;
    std::function<void(TVelAlarm&)> OnTurnedOff;

    void Insert() override;
    void Update() override;
    void Delete() override;
    void Load() override;
    void Save() override;
    void CopyFrom(const TVelObject&) override {}
    void Describe(QStringList& lines) const override;

private:
    // The setting of an index of Flag, or nullptr.
    bool* SwitchField(int index);
    void Fire();
    void SoundTick();
    void SetRaised(bool raised);
    TDataAccess& Db() const;

    int m_channelNo = 1;
    int m_capcode = 0;
    int m_interval = 20;
    bool m_enabled = false;
    bool m_useMsgText = false;
    int m_searchType = 0;
    QString m_searchText;
    bool m_partialMatch = false;
    bool m_page = false;
    bool m_email = false;
    bool m_mobile = false;
    bool m_isCustom = true;
    int m_soundFrequency = 3660;
    int m_soundDuration = 80;
    int m_repeatInterval = 200;
    QString m_wawFile;

    std::unique_ptr<TPopAlert> m_popAlert;
    std::unique_ptr<TRecipientLists> m_recipients;

    std::unique_ptr<TAlarmTimer> m_watchTimer;
    std::unique_ptr<TAlarmTimer> m_soundTimer;
    std::atomic<bool> m_watching{false}; // read by channel threads
    bool m_isRaised = false;
    TDateTime m_periodStart = 0;
    TDateTime m_lastPeriodStart = 0;
    TDateTime m_lastFired = 0;
    bool m_beepPhase = false;

    struct TSavedSound {
        int frequency;
        int duration;
        int repeat;
        QString file;
        bool isCustom;
    } m_saved{};
    bool m_testMode = false;
};

// The alarm tags of the format strings.
class TAlarmTags : public TTagSource {
public:
    // The alarm is not owned and must outlive the adapter.
    explicit TAlarmTags(const TVelAlarm& alarm) : m_alarm(alarm) {}
    QString TagValue(const QString& name, bool& known) const override
    {
        return m_alarm.GetTagValue(name, &known);
    }
    QStringList TagNames() const override { return TVelAlarm::TagNames(); }

private:
    const TVelAlarm& m_alarm;
};

class TVelAlarms : public TVelObjectListId {
public:
    static inline const QString BuiltInOn = QStringLiteral("VEL_ALARM_ON");
    static inline const QString BuiltInOff = QStringLiteral("VEL_ALARM_OFF");

    // Raises EVelIncompleteObject for channel 0. db is not owned and may be null.
    TVelAlarms(int channelNo, TDataAccess* db);
    ~TVelAlarms() override;

    int ChannelNo() const { return m_channelNo; }
    TDataAccess* Database() const { return m_db; }
    TVelAlarm* Alarm(int index) const { return ItemAs<TVelAlarm>(index); }
    TVelAlarm* FindAlarm(int id) const { return static_cast<TVelAlarm*>(FindById(id)); }
    TVelAlarm* First() const { return Alarm(0); }
    int ActiveCount() const { return m_activeCount; }

    // Adds an alarm of this channel with the list's hooks.
    TVelAlarm* AddNew(int id);
    // Ids of the alarms that watch and see this capcode and text, in list order.
    bool CheckSeen(int capcode, const QString& text, std::vector<int>& alarmIds) const;
    void StartAll();
    void StopAll();
    void RestartAll();
    void SaveAll() override;
    // Alarm ids are unique over every channel: the smallest id no stored alarm has.
    int NextFreeId() const override;
    void Load(const TProgress& progress) override;
    // Field 0 id, 1 name, 2 capcode, 3 interval; direction 0 descending, 1 ascending.
    void SortBy(int field, int direction);

    // Index 0 on image, 1 off image.
    QString GetImageName(int index) const;
    void SetImage(int index, const QString& name);
    int GetBlinkInterval() const { return m_blinkInterval; }
    void SetBlinkInterval(int ms);
    void SaveDisplay();
    void SetIndicator(TAlarmIndicator* indicator) { m_indicator = indicator; }
    bool IsBlinking() const;

    void Preview(TAlarmIndicator* indicator, const QString& onImage, int blinkInterval,
                 const QString& offImage);
    void EndPreview();

    // Set by the window.
    std::function<void(TVelAlarm&)> OnFire;
    std::function<void(TVelAlarm&)> OnTurnedOn;
    std::function<void(TVelAlarm&)> OnTurnedOff;

private:
    void HookUp(TVelAlarm& alarm);
    void BlinkTick();
    void StopBlinking();

    int m_channelNo;
    TDataAccess* m_db;
    std::unique_ptr<TAlarmTimer> m_blinkTimer;
    bool m_blinkPhase = false;
    int m_blinkInterval = 200;
    QString m_imageOn;
    QString m_imageOff;
    bool m_displayStored = false;
    TAlarmIndicator* m_indicator = nullptr;
    int m_activeCount = 0;

    struct TSavedDisplay {
        QString on;
        QString off;
        int interval;
        TAlarmIndicator* indicator;
    } m_savedDisplay{};
    bool m_previewing = false;
};

} // namespace tarvex
