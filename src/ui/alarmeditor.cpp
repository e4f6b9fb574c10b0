/*
 * Edits the watchdog alarms of one channel, and the on and off images and blink interval that the
 * channel's alarm list shares. Choosing a row in the grid goes through MayLeave, which offers to
 * save pending edits, and then through ShowAlarm, which fills the controls under the channels'
 * read lock. Save checks the controls, writes them under the write lock inside RunEditorAction,
 * then ApplyWatch starts, restarts or stops the watch to match, and ReportQuiet posts an
 * alarm-seen event to the window. Alarm() looks m_alarmId up on each call. While m_filling is set,
 * the grid and control signals are ignored.
 */
#include "ui/alarmeditor.h"

#include "core/exceptions.h"
#include "core/filechoice.h"
#include "core/messageboxes.h"
#include "core/textutils.h"
#include "filtering/alarm.h"
#include "intake/channel.h"
#include "intake/events.h"
#include "store/folders.h"
#include "system/reception.h"
#include "system/velsystem.h"
#include "ui/alarmlight.h"
#include "ui/editorsupport.h"
#include "ui/filechooser.h"
#include "ui/formposition.h"
#include "ui/objectgrids.h"
#include "ui/popuppanel.h"
#include "ui/recipientspanel.h"
#include "ui/wavefilepanel.h"
#include "ui_alarmeditor.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <climits>
#include <optional>

namespace tarvex {

namespace {

// Digits only; an empty box reads as nothing.
std::optional<int> DigitsValue(const QLineEdit& edit)
{
    bool ok = false;
    const qint64 value = edit.text().toLongLong(&ok);
    // Empty text fails the conversion. The range check turns away values that fit in qint64 but
    // not in int (e.g. "3000000000"), so the cast below cannot wrap.
    if (!ok || value < 0 || value > INT_MAX)
        return std::nullopt;
    return int(value);
}

// The alarm tags' names, before an alarm is shown.
class TAlarmTagNames : public TTagSource {
public:
    // Every tag is reported unknown, so a preview with no alarm shown lists the tag names without
    // values.
    QString TagValue(const QString&, bool& known) const override
    {
        known = false;
        return QString();
    }
    QStringList TagNames() const override { return TVelAlarm::TagNames(); }
};

// These names skip the bitmap file check in Save.
bool IsBuiltInImage(const QString& name)
{
    return name == TVelAlarms::BuiltInOn || name == TVelAlarms::BuiltInOff;
}

} // namespace

TfrmEditAlarm::TfrmEditAlarm(TVelSystem& system, TVelReception& reception, int channelNo,
                             QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmEditAlarm>()), m_system(system),
      m_reception(reception), m_channelNo(channelNo)
{
    // Checked before anything else: Alarms() and UpdateState dereference Channel() without a
    // check, so the dialog is never built for a missing channel.
    if (!Channel())
        throw EVelNoObject(QStringLiteral("Channel %1 does not exist").arg(channelNo));
    m_ui->setupUi(this);
    RememberPosition(this);
    setWindowTitle(QStringLiteral("%1 - Watchdog Alarms - Channel %2")
                       .arg(QString::fromLatin1(AppTitle))
                       .arg(channelNo));

    m_grid = new TAlarmGrid(this, &m_system.DataAccess());
    m_grid->setObjectName(QStringLiteral("grdAlarms"));
    m_grid->setMinimumHeight(90);
    m_grid->SetList(&Alarms());
    m_grid->Reload();
    m_ui->gridHost->addWidget(m_grid);

    // Blocks letters but allows an empty box and numbers too large for int; DigitsValue and
    // ShownInterval reject those.
    auto* digits =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), this);
    for (QLineEdit* edit : {m_ui->edtCapcode, m_ui->edtMinutes, m_ui->edtSeconds})
        edit->setValidator(digits);

    m_wavePanel = new TWaveFilePanel(this);
    m_wavePanel->setObjectName(QStringLiteral("pnlWave"));
    m_ui->waveHost->addWidget(m_wavePanel);
    // The alarm is looked up when the preview runs, not here, so the panels always preview
    // whichever alarm is shown at that moment.
    const auto preview = [this](const QString&) -> std::unique_ptr<TTagSource> {
        if (const TVelAlarm* alarm = Alarm())
            return std::make_unique<TAlarmTags>(*alarm);
        return std::make_unique<TAlarmTagNames>();
    };
    m_popupPanel = new TPopupPanel(this);
    m_popupPanel->setObjectName(QStringLiteral("pnlPopup"));
    m_popupPanel->Setup(okAlarm, preview);
    m_ui->popupHost->addWidget(m_popupPanel);
    m_emailPanel = new TRecipientsPanel(this);
    m_pagerPanel = new TRecipientsPanel(this);
    m_mobilePanel = new TRecipientsPanel(this);
    m_emailPanel->setObjectName(QStringLiteral("pnlEmail"));
    m_pagerPanel->setObjectName(QStringLiteral("pnlPager"));
    m_mobilePanel->setObjectName(QStringLiteral("pnlMobile"));
    // Same order as RecipientPages: e-mail, pager, mobile.
    const int kinds[] = {omkEmail, omkPage, omkSMS};
    const std::vector<TRecipientsPage> pages = RecipientPages();
    for (size_t i = 0; i < pages.size(); ++i) {
        pages[i].Panel->Setup(kinds[i], okAlarm, preview);
        pages[i].Tab->layout()->addWidget(pages[i].Panel);
    }

    m_previewLight = new TAlarmLight(this);
    m_previewLight->setObjectName(QStringLiteral("imgPreview"));
    m_previewLight->setFixedSize(20, 20);
    m_ui->previewHost->addWidget(m_previewLight);

    // ShowAlarm's own SelectRow also raises this, which m_filling suppresses. The id is taken
    // before MayLeave because its Save refills the grid.
    connect(m_grid, &TVelGrid::RowSelected, this, [this](int row) {
        if (m_filling)
            return;
        const TVelObject* chosen = m_grid->ObjectAtRow(row);
        if (!chosen || chosen->Id() == m_alarmId)
            return;
        const int wanted = chosen->Id();
        if (MayLeave())
            ShowAlarm(wanted);
        else
            ShowAlarm(m_alarmId); // the grid goes back to the alarm being edited
    });
    for (QLineEdit* edit : {m_ui->edtName, m_ui->edtCapcode, m_ui->edtMinutes, m_ui->edtSeconds,
                            m_ui->edtSearchText, m_ui->edtImageOn, m_ui->edtImageOff})
        connect(edit, &QLineEdit::textChanged, this, &TfrmEditAlarm::UpdateState);
    for (QAbstractButton* box : std::initializer_list<QAbstractButton*>{
             m_ui->chkAlarmEnabled, m_ui->chkUseMsgText, m_ui->chkPartialMatch, m_ui->chkEmail,
             m_ui->chkPage, m_ui->chkMobile, m_ui->rbCustom, m_ui->rbWave})
        connect(box, &QAbstractButton::toggled, this, &TfrmEditAlarm::UpdateState);
    for (QSpinBox* spin : {m_ui->spnFrequency, m_ui->spnDuration, m_ui->spnRepeat, m_ui->spnBlink})
        connect(spin, &QSpinBox::valueChanged, this, &TfrmEditAlarm::UpdateState);
    connect(m_ui->cmbSearchType, &QComboBox::currentIndexChanged, this,
            &TfrmEditAlarm::UpdateState);
    connect(m_wavePanel, &TWaveFilePanel::FileChanged, this, &TfrmEditAlarm::UpdateState);
    connect(m_ui->btnNewAlarm, &QPushButton::clicked, this, &TfrmEditAlarm::NewAlarm);
    connect(m_ui->btnDeleteAlarm, &QPushButton::clicked, this, &TfrmEditAlarm::DeleteAlarm);
    connect(m_ui->btnSave, &QPushButton::clicked, this, [this] { Save(); });
    connect(m_ui->btnClose, &QPushButton::clicked, this, &TfrmEditAlarm::reject);
    connect(m_ui->btnChannelAlarmsOn, &QPushButton::clicked, this,
            &TfrmEditAlarm::TurnChannelAlarmsOn);
    connect(m_ui->btnTestSound, &QPushButton::clicked, this, &TfrmEditAlarm::TestSound);
    connect(m_ui->btnStopTest, &QPushButton::clicked, this, &TfrmEditAlarm::StopTest);
    connect(m_ui->btnPreview, &QPushButton::clicked, this, &TfrmEditAlarm::Preview);
    connect(m_ui->btnEndPreview, &QPushButton::clicked, this, &TfrmEditAlarm::EndPreview);
    connect(m_ui->btnImageOn, &QToolButton::clicked, this,
            [this] { ChooseImage(m_ui->edtImageOn); });
    connect(m_ui->btnImageOff, &QToolButton::clicked, this,
            [this] { ChooseImage(m_ui->edtImageOff); });

    // With no alarm, id 0 leaves the tabs disabled.
    const TVelAlarm* first = Alarms().First();
    ShowAlarm(first ? first->Id() : 0);
}

TfrmEditAlarm::~TfrmEditAlarm()
{
    // Stops a test sound and an indicator preview so neither runs on after the dialog is gone.
    if (TVelAlarm* alarm = Alarm())
        alarm->StopTest();
    if (TVelChannel* channel = Channel())
        channel->Alarms().EndPreview();
}

TVelChannel* TfrmEditAlarm::Channel() const
{
    return m_system.Channels().FindChannel(m_channelNo);
}

TVelAlarms& TfrmEditAlarm::Alarms() const
{
    return Channel()->Alarms();
}

TVelAlarm* TfrmEditAlarm::Alarm() const
{
    // Looked up by id on every call, so callers get whatever the list holds for that id now.
    return Alarms().FindAlarm(m_alarmId);
}

void TfrmEditAlarm::ShowAlarm(int alarmId)
{
    // A test sound belongs to the alarm shown until now and would otherwise keep playing.
    if (TVelAlarm* previous = Alarm())
        previous->StopTest();
    m_filling = true;
    const TVelAlarms& alarms = Alarms();
    {
        // The alarm's fields and the list's display settings are read under the channels' read
        // lock, the counterpart of the write lock Save takes.
        TReadLock lock(m_system.Channels());
        const TVelAlarm* alarm = alarms.FindAlarm(alarmId);
        // An id the list does not hold leaves no alarm shown (id 0) and disables the tabs.
        m_alarmId = alarm ? alarmId : 0;
        m_ui->tabs->setEnabled(alarm != nullptr);
        if (alarm) {
            m_ui->edtName->setText(alarm->Name());
            m_ui->chkAlarmEnabled->setChecked(alarm->Flag(asEnabled));
            m_ui->edtCapcode->setText(QString::number(alarm->AlarmCapcode()));
            // Seconds split for the two boxes, e.g. 125 shows as 2 minutes and 5 seconds.
            m_ui->edtMinutes->setText(QString::number(alarm->AlarmInterval() / 60));
            m_ui->edtSeconds->setText(QString::number(alarm->AlarmInterval() % 60));
            m_ui->chkUseMsgText->setChecked(alarm->Flag(asUseMsgText));
            m_ui->cmbSearchType->setCurrentIndex(alarm->SearchType());
            m_ui->edtSearchText->setText(alarm->SearchText());
            m_ui->chkPartialMatch->setChecked(alarm->Flag(asPartialMatch));
            m_ui->chkEmail->setChecked(alarm->Flag(asEmail));
            m_ui->chkPage->setChecked(alarm->Flag(asPage));
            m_ui->chkMobile->setChecked(alarm->Flag(asMobile));
            (alarm->Flag(asIsCustom) ? m_ui->rbCustom : m_ui->rbWave)->setChecked(true);
            m_ui->spnFrequency->setValue(alarm->SoundFrequency());
            m_ui->spnDuration->setValue(alarm->SoundDuration());
            m_ui->spnRepeat->setValue(alarm->RepeatInterval());
            m_wavePanel->Load(alarm->WawFile());
            m_popupPanel->Load(alarm->PopAlert());
            m_emailPanel->Load(alarm->EmailList());
            m_pagerPanel->Load(alarm->PageList());
            m_mobilePanel->Load(alarm->SMSList());
        }
        // These belong to the list, not the alarm, so they are filled even when no alarm is shown.
        m_ui->edtImageOn->setText(alarms.GetImageName(0));
        m_ui->edtImageOff->setText(alarms.GetImageName(1));
        m_ui->spnBlink->setValue(alarms.GetBlinkInterval());
    }
    // Still inside m_filling, so the row selection below does not re-enter the RowSelected
    // handler.
    m_grid->Refill();
    if (const TVelAlarm* alarm = Alarm())
        m_grid->SelectRow(m_grid->RowOfObject(*alarm));
    m_filling = false;
    // Run once after filling, as every signal during the fill was ignored.
    UpdateState();
}

int TfrmEditAlarm::ShownInterval(bool* ok) const
{
    const std::optional<int> minutes = DigitsValue(*m_ui->edtMinutes);
    const std::optional<int> seconds = DigitsValue(*m_ui->edtSeconds);
    // Computed in 64 bits: "2" and "5" give 125. Minutes of 40000000 give 2400000000, which
    // exceeds INT_MAX, so ok is false and 0 is returned. An empty box also sets ok false.
    const qint64 total = qint64(minutes.value_or(0)) * 60 + seconds.value_or(0);
    *ok = minutes && seconds && total <= INT_MAX;
    return *ok ? int(total) : 0;
}

bool TfrmEditAlarm::AlarmPending() const
{
    TReadLock lock(m_system.Channels());
    const TVelAlarm* alarm = Alarm();
    if (!alarm)
        return false;
    bool intervalOk = false;
    const int interval = ShownInterval(&intervalOk);
    // A capcode or interval that does not parse counts as a change (nullopt never equals an int),
    // so leaving with a bad value still asks first.
    return m_ui->edtName->text().trimmed() != alarm->Name() ||
           m_ui->chkAlarmEnabled->isChecked() != alarm->Flag(asEnabled) ||
           DigitsValue(*m_ui->edtCapcode) != alarm->AlarmCapcode() || !intervalOk ||
           interval != alarm->AlarmInterval() ||
           m_ui->chkUseMsgText->isChecked() != alarm->Flag(asUseMsgText) ||
           m_ui->cmbSearchType->currentIndex() != alarm->SearchType() ||
           m_ui->edtSearchText->text() != alarm->SearchText() ||
           m_ui->chkPartialMatch->isChecked() != alarm->Flag(asPartialMatch) ||
           m_ui->chkEmail->isChecked() != alarm->Flag(asEmail) ||
           m_ui->chkPage->isChecked() != alarm->Flag(asPage) ||
           m_ui->chkMobile->isChecked() != alarm->Flag(asMobile) ||
           m_ui->rbCustom->isChecked() != alarm->Flag(asIsCustom) ||
           m_ui->spnFrequency->value() != alarm->SoundFrequency() ||
           m_ui->spnDuration->value() != alarm->SoundDuration() ||
           m_ui->spnRepeat->value() != alarm->RepeatInterval() || m_wavePanel->HasChanges() ||
           m_popupPanel->HasChanges() || m_emailPanel->HasChanges() || m_pagerPanel->HasChanges() ||
           m_mobilePanel->HasChanges();
}

// Compares the list-wide display settings with the controls, independent of the alarm shown.
bool TfrmEditAlarm::IndicatorPending() const
{
    const TVelAlarms& alarms = Alarms();
    return m_ui->edtImageOn->text() != alarms.GetImageName(0) ||
           m_ui->edtImageOff->text() != alarms.GetImageName(1) ||
           m_ui->spnBlink->value() != alarms.GetBlinkInterval();
}

bool TfrmEditAlarm::Pending() const
{
    return AlarmPending() || IndicatorPending();
}

void TfrmEditAlarm::UpdateState()
{
    if (m_filling)
        return;
    const bool shown = Alarm() != nullptr;
    // Always offered: the recipient and popup pages do not say when they change.
    m_ui->btnSave->setEnabled(shown);
    // At least one alarm stays; DeleteAlarm keeps the same rule.
    m_ui->btnDeleteAlarm->setEnabled(shown && Alarms().Count() > 1);
    const bool text = m_ui->chkUseMsgText->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{m_ui->cmbSearchType, m_ui->edtSearchText,
                                                      m_ui->chkPartialMatch})
        w->setEnabled(text);
    const bool custom = m_ui->rbCustom->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{m_ui->spnFrequency, m_ui->spnDuration})
        w->setEnabled(custom);
    m_wavePanel->setEnabled(!custom);
    for (const TRecipientsPage& page : RecipientPages())
        page.Panel->setEnabled(page.Switch->isChecked());
    // An alarm that is on but whose channel has its alarm switch off can never fire.
    const bool channelOff = !Channel()->AlarmOn();
    m_ui->lblChannelAlarmsOff->setVisible(channelOff);
    m_ui->btnChannelAlarmsOn->setVisible(channelOff);
    // Alarm() is non-null here because shown was checked first.
    const bool testing = shown && Alarm()->InTestMode();
    m_ui->btnTestSound->setEnabled(shown && !testing);
    m_ui->btnStopTest->setEnabled(testing);
}

bool TfrmEditAlarm::Save()
{
    TVelAlarm* alarm = Alarm();
    // Nothing shown means nothing to save, so a caller such as MayLeave may go on.
    if (!alarm)
        return true;
    // The test sound is stopped before the alarm's settings change under it.
    StopTest();
    const QString name = m_ui->edtName->text().trimmed();
    const std::optional<int> capcode = DigitsValue(*m_ui->edtCapcode);
    bool intervalOk = false;
    const int interval = ShownInterval(&intervalOk);
    QString problem;
    QWidget* culprit = nullptr;
    if (name.isEmpty()) {
        problem = QStringLiteral("The alarm name must not be empty.");
        culprit = m_ui->edtName;
    } else if (!capcode) {
        problem = QStringLiteral("The capcode must be a number from 0 to %1.").arg(INT_MAX);
        culprit = m_ui->edtCapcode;
    } else if (!intervalOk) {
        problem = QStringLiteral("The interval must be given in whole minutes and seconds.");
        culprit = m_ui->edtMinutes;
    } else {
        // Image files are checked only when the display settings changed, and built-in names
        // never. The assignment inside the condition keeps the first problem found.
        for (QLineEdit* edit : {m_ui->edtImageOn, m_ui->edtImageOff}) {
            if (IndicatorPending() && !IsBuiltInImage(edit->text()) &&
                !(problem = CheckChosenFile(edit->text(), QStringLiteral("Image file"),
                                            QStringLiteral("bmp")))
                     .isEmpty()) {
                culprit = edit;
                break;
            }
        }
    }
    if (!problem.isEmpty()) {
        MessageBoxes().Error(problem);
        // Each branch that sets a problem also sets culprit, so focus lands on the box to correct.
        culprit->setFocus();
        return false;
    }
    if (!m_popupPanel->Validate()) {
        m_ui->tabs->setCurrentWidget(m_ui->tabPopup);
        return false;
    }
    for (const TRecipientsPage& page : RecipientPages()) {
        if (!page.Panel->Validate()) {
            m_ui->tabs->setCurrentWidget(page.Tab);
            return false;
        }
    }
    // The sound file has its own check and message; a refused file leaves everything as it was.
    if (m_wavePanel->HasChanges() && !alarm->SetSoundFile(m_wavePanel->File())) {
        m_ui->tabs->setCurrentWidget(m_ui->tabSound);
        return false;
    }
    // Taken before the write below, after which the alarm already holds the new capcode and
    // interval.
    const bool timingChanged =
        *capcode != alarm->AlarmCapcode() || interval != alarm->AlarmInterval();
    // The write lock is held through the database save, so other users of the channels see the
    // alarm and the display settings change together.
    const bool saved = RunEditorAction([&] {
        TWriteLock lock(m_system.Channels());
        alarm->SetName(name);
        alarm->SetFlag(asEnabled, m_ui->chkAlarmEnabled->isChecked());
        alarm->SetAlarmCapcode(*capcode);
        alarm->SetAlarmInterval(interval);
        alarm->SetFlag(asUseMsgText, m_ui->chkUseMsgText->isChecked());
        alarm->SetSearchType(m_ui->cmbSearchType->currentIndex());
        alarm->SetSearchText(m_ui->edtSearchText->text());
        alarm->SetFlag(asPartialMatch, m_ui->chkPartialMatch->isChecked());
        alarm->SetFlag(asEmail, m_ui->chkEmail->isChecked());
        alarm->SetFlag(asPage, m_ui->chkPage->isChecked());
        alarm->SetFlag(asMobile, m_ui->chkMobile->isChecked());
        alarm->SetFlag(asIsCustom, m_ui->rbCustom->isChecked());
        alarm->SetSoundFrequency(m_ui->spnFrequency->value());
        alarm->SetSoundDuration(m_ui->spnDuration->value());
        if (m_ui->spnRepeat->value() != alarm->RepeatInterval())
            alarm->SetRepeatInterval(m_ui->spnRepeat->value());
        m_popupPanel->Apply(alarm->PopAlert());
        m_emailPanel->Apply(alarm->EmailList());
        m_pagerPanel->Apply(alarm->PageList());
        m_mobilePanel->Apply(alarm->SMSList());
        alarm->Save();
        // IndicatorPending still compares against the list's old values here. The preview is ended
        // before its images are replaced.
        if (IndicatorPending()) {
            TVelAlarms& alarms = Alarms();
            alarms.EndPreview();
            alarms.SetImage(0, m_ui->edtImageOn->text());
            alarms.SetImage(1, m_ui->edtImageOff->text());
            alarms.SetBlinkInterval(m_ui->spnBlink->value());
            alarms.SaveDisplay();
        }
    });
    // The watch is adjusted only after a successful save.
    if (saved)
        ApplyWatch(*alarm, timingChanged);
    // Refilled from the alarm either way, so the form and Pending then reflect what the alarm
    // really holds.
    ShowAlarm(m_alarmId);
    return saved;
}

void TfrmEditAlarm::ApplyWatch(TVelAlarm& alarm, bool timingChanged)
{
    const TVelChannel* channel = Channel();
    // An alarm watches only on a channel that runs with its alarms armed: the channel thread
    // reports sightings only then, so a watch elsewhere could only fire falsely.
    const bool armed = channel->IsRunning() && channel->AlarmOn();
    // E.g. a capcode of 0 or an interval of 0 seconds means the alarm never watches, even when
    // enabled.
    const bool canWatch =
        alarm.Flag(asEnabled) && alarm.AlarmCapcode() > 0 && alarm.AlarmInterval() > 0;
    if (armed && canWatch) {
        // Restarting makes the new interval count from now, and the quiet report clears a raised
        // state in the window. An unchanged watch goes to StartWatch instead.
        if (alarm.IsWatching() && timingChanged) {
            alarm.Restart(); // the new interval counts from now
            ReportQuiet(alarm);
        } else {
            alarm.StartWatch();
        }
        return;
    }
    // Outside the armed case, a watch or raised state is stopped and reported quiet. On a running
    // channel this also happens when neither is set.
    if (channel->IsRunning() || alarm.IsWatching() || alarm.IsRaised()) {
        alarm.StopWatch();
        ReportQuiet(alarm);
    }
}

void TfrmEditAlarm::TurnChannelAlarmsOn()
{
    TVelChannel* channel = Channel();
    {
        // The flag is set under the write lock, but the database save runs after the lock is
        // released.
        TWriteLock lock(m_system.Channels());
        channel->SetAlarmOn(true); // a running channel starts watching its alarms
    }
    RunEditorAction([channel] { channel->Save(); });
    UpdateState();
}

void TfrmEditAlarm::ReportQuiet(const TVelAlarm& alarm)
{
    // Posted through the system, so the window handles it on its own thread like the pipeline's
    // alarm events.
    m_system.PostToWindow(std::make_unique<TAlarmSeenEvent>(m_channelNo, alarm.Id()));
}

bool TfrmEditAlarm::MayLeave()
{
    if (!Pending())
        return true;
    const TVelAlarm* alarm = Alarm();
    // Save returns false when a check fails, and then the user stays on the alarm. Cancel also
    // stays. Discard only ends the preview; the caller's ShowAlarm reloads the controls.
    switch (
        AskUnsavedChanges(QStringLiteral("alarm \"%1\"").arg(alarm ? alarm->Name() : QString()))) {
    case TUnsavedChoice::Save:
        return Save();
    case TUnsavedChoice::Discard:
        Alarms().EndPreview();
        return true;
    default:
        return false;
    }
}

void TfrmEditAlarm::NewAlarm()
{
    if (!MayLeave())
        return;
    int created = 0;
    RunEditorAction([&] {
        TWriteLock lock(m_system.Channels());
        TVelAlarms& alarms = Alarms();
        // NextFreeId is taken under the write lock so two additions cannot claim one id.
        TVelAlarm* alarm = alarms.AddNew(alarms.NextFreeId());
        try {
            alarm->Save(); // ids are unique over every channel: stored at once
        } catch (...) {
            // A failed save removes the new alarm again, so the list holds no unsaved alarm with a
            // claimed id. created then stays 0 and the form is unchanged.
            alarms.Remove(alarm);
            throw;
        }
        created = alarm->Id();
    });
    if (created)
        ShowAlarm(created);
}

void TfrmEditAlarm::DeleteAlarm()
{
    TVelAlarm* alarm = Alarm();
    // The last alarm of a channel cannot be deleted, matching the disabled button.
    if (!alarm || Alarms().Count() <= 1)
        return;
    alarm->StopTest();
    // Asked before the lock is taken: the pipeline must not stand still behind an open box.
    if (!ConfirmDeleteOf(*alarm))
        return;
    // A watching or raised alarm is quietened first, so the window does not keep showing it after
    // it is gone.
    if (alarm->IsWatching() || alarm->IsRaised()) {
        alarm->StopWatch();
        ReportQuiet(*alarm);
        // Handled now, while the alarm still exists to have its popups closed.
        QCoreApplication::sendPostedEvents(&m_reception, WM_ALARM_SEEN);
    }
    RunEditorAction([&] {
        TWriteLock lock(m_system.Channels());
        Alarms().Delete(alarm, false);
    });
    // The first remaining alarm is shown; the rule above guarantees one exists.
    const TVelAlarm* first = Alarms().First();
    ShowAlarm(first ? first->Id() : 0);
}

void TfrmEditAlarm::TestSound()
{
    TVelAlarm* alarm = Alarm();
    if (!alarm)
        return;
    // Plays the values in the controls, not the saved ones, so unsaved sound settings can be heard
    // before Save.
    if (m_ui->rbCustom->isChecked())
        alarm->TestCustomSound(m_ui->spnFrequency->value(), m_ui->spnDuration->value(),
                               m_ui->spnRepeat->value());
    else
        alarm->TestWaveSound(m_wavePanel->File(), m_ui->spnRepeat->value());
    UpdateState();
}

void TfrmEditAlarm::StopTest()
{
    if (TVelAlarm* alarm = Alarm())
        alarm->StopTest();
    UpdateState();
}

void TfrmEditAlarm::Preview()
{
    // Uses the images and blink interval shown in the controls, so unsaved display settings can be
    // previewed.
    Alarms().Preview(m_previewLight, m_ui->edtImageOn->text(), m_ui->spnBlink->value(),
                     m_ui->edtImageOff->text());
}

void TfrmEditAlarm::EndPreview()
{
    Alarms().EndPreview();
}

void TfrmEditAlarm::ChooseImage(QLineEdit* edit)
{
    // Starts in the folder of the current file, else in the default alarm-on image's folder. A
    // cancelled choice leaves the box as it was.
    const QString start = QFileInfo(edit->text()).isFile()
                              ? QFileInfo(edit->text()).absolutePath()
                              : QFileInfo(DefaultAlarmOnImagePath()).absolutePath();
    const QString path = FileChooser().OpenFile(
        this, {QStringLiteral("Alarm Picture"), start, {}, QStringLiteral("Bitmap (*.bmp)"), {}});
    if (!path.isEmpty())
        edit->setText(path);
}

std::vector<TfrmEditAlarm::TRecipientsPage> TfrmEditAlarm::RecipientPages() const
{
    // Each panel with the check box that enables it and the tab that holds it. The order matches
    // the kinds in the constructor.
    return {{m_emailPanel, m_ui->chkEmail, m_ui->tabEmail},
            {m_pagerPanel, m_ui->chkPage, m_ui->tabPager},
            {m_mobilePanel, m_ui->chkMobile, m_ui->tabMobile}};
}

void TfrmEditAlarm::reject()
{
    // Close and Escape go through the same unsaved-changes question as switching alarms. Answering
    // Cancel keeps the dialog open.
    if (!MayLeave())
        return;
    StopTest();
    EndPreview();
    QDialog::reject();
}

} // namespace tarvex
