#pragma once
// The watchdog alarms of one channel: the alarm grid, the alarm chosen in it (capcode,
// interval, text test, sound with its test, popup, e-mail, pager and SMS recipients) and the
// channel's alarm indicator pictures with a preview. Saving writes under the channel list's lock
// and then starts, restarts or stops the alarm's watch to match; the last alarm of a channel stays.

#include <QDialog>
#include <memory>
#include <vector>

namespace Ui {
class TfrmEditAlarm;
}

class QCheckBox;
class QLineEdit;

namespace tarvex {

class TAlarmGrid;
class TAlarmLight;
class TPopupPanel;
class TRecipientsPanel;
class TWaveFilePanel;
class TVelAlarm;
class TVelAlarms;
class TVelChannel;
class TVelReception;
class TVelSystem;

class TfrmEditAlarm : public QDialog {
    Q_OBJECT
public:
    // Raises EVelNoObject when the channel does not exist.
    TfrmEditAlarm(TVelSystem& system, TVelReception& reception, int channelNo,
                  QWidget* parent = nullptr);
    ~TfrmEditAlarm() override;

    TVelAlarms& Alarms() const;
    TAlarmGrid& Grid() const { return *m_grid; }
    // The alarm shown, or null.
    TVelAlarm* Alarm() const;
    void ShowAlarm(int alarmId);
    // Whether a shown value differs from the alarm or from the indicator settings.
    bool Pending() const;
    // Checks and saves; false when the input was refused or saving failed.
    bool Save();
    void NewAlarm();
    void DeleteAlarm();
    void TestSound();
    void StopTest();
    void Preview();
    void EndPreview();
    TAlarmLight& PreviewLight() const { return *m_previewLight; }

    void reject() override;

private:
    TVelChannel* Channel() const;
    void UpdateState();
    bool MayLeave();
    bool AlarmPending() const;
    bool IndicatorPending() const;
    // After saving: the alarm watches exactly when it can and its channel runs armed.
    void ApplyWatch(TVelAlarm& alarm, bool timingChanged);
    // Lets the window close the alarm's popups and recompute the channel's light.
    void ReportQuiet(const TVelAlarm& alarm);
    void TurnChannelAlarmsOn();
    void ChooseImage(QLineEdit* edit);
    // The recipient panels with their switches and tabs, in the order e-mail, pager, SMS.
    struct TRecipientsPage {
        TRecipientsPanel* Panel;
        QCheckBox* Switch;
        QWidget* Tab;
    };
    std::vector<TRecipientsPage> RecipientPages() const;
    int ShownInterval(bool* ok) const;

    std::unique_ptr<Ui::TfrmEditAlarm> m_ui;
    TVelSystem& m_system;
    TVelReception& m_reception;
    int m_channelNo;
    int m_alarmId = 0;
    TAlarmGrid* m_grid = nullptr;
    TAlarmLight* m_previewLight = nullptr;
    TWaveFilePanel* m_wavePanel = nullptr;
    TPopupPanel* m_popupPanel = nullptr;
    TRecipientsPanel* m_emailPanel = nullptr;
    TRecipientsPanel* m_pagerPanel = nullptr;
    TRecipientsPanel* m_mobilePanel = nullptr;
    bool m_filling = false;
};

} // namespace tarvex
