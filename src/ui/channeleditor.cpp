/*
 * Edits the stored channels one at a time in a dialog. FillChannels lists the channel numbers and
 * ShowChannel copies one channel into the fields under a read lock. Pending compares the fields
 * with the stored channel, and UpdateState uses that to enable the buttons. Save checks the input
 * and writes under the write lock inside RunEditorAction. Every way of leaving the shown channel
 * (choosing another, New, Apply, closing) first goes through MayLeave, which offers to save.
 * m_filling keeps UpdateState quiet while the code itself fills the fields.
 */
#include "ui/channeleditor.h"

#include "core/messageboxes.h"
#include "core/textutils.h"
#include "filtering/alarm.h"
#include "intake/channel.h"
#include "intake/protocols.h"
#include "system/reception.h"
#include "system/velsystem.h"
#include "ui/alarmeditor.h"
#include "ui/editorsupport.h"
#include "ui/formposition.h"
#include "ui/recipientspanel.h"
#include "ui_channeleditor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <climits>

namespace tarvex {

namespace {

// The partial pattern is used by the validator and accepts text that may still become a number,
// such as empty text, "-" or "12.". The complete pattern captures the sign, whole digits and
// fraction digits for FrequencyHzFromText.
QRegularExpression FrequencyPattern(QChar decimalPoint, bool complete)
{
    // Digits, one decimal point and one leading minus sign; a complete number has a digit.
    const QString point = QRegularExpression::escape(QString(decimalPoint));
    return QRegularExpression(complete ? QStringLiteral("^(-?)(\\d*)(?:%1(\\d*))?$").arg(point)
                                       : QStringLiteral("^-?\\d*(?:%1\\d*)?$").arg(point));
}

} // namespace

// Turns MHz text into whole Hz, or nullopt. With '.' as the decimal point, "145.8" gives whole 145
// → 145000000 plus fraction "8" padded to "800000", which makes 145800000 Hz.
std::optional<int> FrequencyHzFromText(const QString& text, QChar decimalPoint)
{
    const QRegularExpressionMatch match = FrequencyPattern(decimalPoint, true).match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString whole = match.captured(2);
    const QString fraction = match.captured(3);
    // A lone "-", "." or "-." matches the pattern but contains no digit.
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    if (whole.size() > 12)
        return std::nullopt; // far beyond the range, and beyond what the sum below holds
    // Whole MHz and the first six decimals give Hz exactly; the rest decides the rounding.
    qint64 hz = whole.isEmpty() ? 0 : whole.toLongLong() * 1000000;
    hz += fraction.left(6).leftJustified(6, QLatin1Char('0')).toLongLong();
    const QString rest = fraction.mid(6);
    if (!rest.isEmpty()) {
        // Digits past the sixth round half to even. "1.0000015" gives 1000001, which is odd,
        // followed by a bare 5, so it becomes 1000002. "1.0000005" stays at 1000000.
        const int first = rest[0].digitValue();
        const bool beyondHalf = rest.mid(1).contains(QRegularExpression(QStringLiteral("[1-9]")));
        if (first > 5 || (first == 5 && (beyondHalf || hz % 2 == 1)))
            ++hz;
    }
    // The sign is applied after rounding, so negative values round by the same rule on their
    // magnitude.
    if (!match.captured(1).isEmpty())
        hz = -hz;
    // "2147.483648" gives 2147483648 Hz, one above INT_MAX, and is refused. "-2147.483648" gives
    // INT_MIN and passes.
    if (hz < INT_MIN || hz > INT_MAX)
        return std::nullopt;
    return int(hz);
}

// The frequency box gets the partial pattern as its validator and this dialog as its event filter,
// so eventFilter can beep at keys the validator would refuse.
TfrmEditChannel::TfrmEditChannel(TVelSystem& system, TVelReception& reception, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmEditChannel>()), m_system(system),
      m_reception(reception)
{
    m_ui->setupUi(this);
    RememberPosition(this);
    m_ui->edtFrequency->setValidator(new QRegularExpressionValidator(
        FrequencyPattern(QLocale().decimalPoint().at(0), false), this));
    m_ui->edtFrequency->installEventFilter(this);
    // Protocol items carry their Id as data and keep the protocol list's order, which Save relies
    // on when it indexes the list with the combo box index.
    const TVelProtocols& protocols = m_system.Protocols();
    for (int i = 0; i < protocols.Count(); ++i)
        m_ui->cmbProtocol->addItem(protocols.Items(i)->Name, protocols.Items(i)->Id);
    // The names the driver takes (Charset<n> of its port text), shown by their languages.
    for (const auto& [name, shown] :
         {std::pair{"ascii", "ASCII"}, std::pair{"german", "German"},
          std::pair{"swedish", "Swedish/Finnish"}, std::pair{"danish", "Danish/Norwegian"},
          std::pair{"french", "French"}})
        m_ui->cmbCharset->addItem(QString::fromLatin1(shown), QString::fromLatin1(name));
    // The start-up switch is a system setting. It is saved as soon as it toggles, not together
    // with the channel.
    m_ui->chkSetOnStartup->setChecked(m_system.Settings().SetAllChannels);

    // activated fires only on a user choice, so FillChannels resetting the selection does not
    // re-enter ChooseChannel.
    connect(m_ui->cmbChannel, &QComboBox::activated, this, &TfrmEditChannel::ChooseChannel);
    // Each edited field re-evaluates the buttons, so Save is enabled while Pending finds a
    // difference.
    for (QCheckBox* box :
         {m_ui->chkOn, m_ui->chkAlarmOn, m_ui->chkCapFilterOn, m_ui->chkTextFilterOn,
          m_ui->chkComboFilterOn, m_ui->chkShowFilteredOnly})
        connect(box, &QCheckBox::toggled, this, &TfrmEditChannel::UpdateState);
    for (QLineEdit* edit : {m_ui->edtTitle, m_ui->edtFrequency})
        connect(edit, &QLineEdit::textChanged, this, &TfrmEditChannel::UpdateState);
    for (QComboBox* box : {m_ui->cmbProtocol, m_ui->cmbCharset})
        connect(box, &QComboBox::currentIndexChanged, this, &TfrmEditChannel::UpdateState);
    connect(m_ui->chkSetOnStartup, &QCheckBox::toggled, this, [this](bool checked) {
        m_system.Settings().SetAllChannels = checked;
        m_system.SaveSettings();
    });
    connect(m_ui->btnSave, &QPushButton::clicked, this, [this] { Save(); });
    connect(m_ui->btnNew, &QPushButton::clicked, this, &TfrmEditChannel::NewChannel);
    connect(m_ui->btnDelete, &QPushButton::clicked, this, &TfrmEditChannel::DeleteChannel);
    connect(m_ui->btnApply, &QPushButton::clicked, this, &TfrmEditChannel::ApplyHardware);
    connect(m_ui->btnSetAlarm, &QPushButton::clicked, this, &TfrmEditChannel::SetAlarms);
    connect(m_ui->btnClose, &QPushButton::clicked, this, &TfrmEditChannel::reject);

    TVelChannels& channels = m_system.Channels();
    // The first number is read under the lock, and the lock is released before ShowChannel, which
    // takes its own read lock.
    int first = 0;
    {
        TReadLock lock(channels);
        if (channels.Count() > 0)
            first = channels.Channel(0)->ChannelNo();
    }
    ShowChannel(first);
}

TfrmEditChannel::~TfrmEditChannel() = default;

// Looks the number up on each call, so a channel deleted meanwhile gives null. m_channelNo is 0
// when ShowChannel found no channel.
TVelChannel* TfrmEditChannel::Channel() const
{
    return m_system.Channels().FindChannel(m_channelNo);
}

QString TfrmEditChannel::ChannelText() const
{
    const TVelChannel* channel = Channel();
    return QStringLiteral("channel \"%1\"").arg(channel ? channel->Name() : QString());
}

// Selects the item whose data is select. A number not in the list leaves nothing selected, because
// findData gives -1.
void TfrmEditChannel::FillChannels(int select)
{
    m_filling = true;
    m_ui->cmbChannel->clear();
    TVelChannels& channels = m_system.Channels();
    {
        TReadLock lock(channels);
        for (int i = 0; i < channels.Count(); ++i) {
            const int number = channels.Channel(i)->ChannelNo();
            m_ui->cmbChannel->addItem(QString::number(number), number);
        }
    }
    m_ui->cmbChannel->setCurrentIndex(m_ui->cmbChannel->findData(select));
    m_filling = false;
}

// The fields are filled under the read lock with m_filling set. UpdateState then runs once, after
// every field is consistent.
void TfrmEditChannel::ShowChannel(int channelNo)
{
    FillChannels(channelNo);
    m_filling = true;
    TVelChannels& channels = m_system.Channels();
    {
        TReadLock lock(channels);
        const TVelChannel* channel = channels.FindChannel(channelNo);
        m_channelNo = channel ? channelNo : 0;
        m_ui->grpChannel->setEnabled(channel != nullptr);
        if (channel) {
            m_ui->edtTitle->setText(channel->ChannelName());
            // The stored frequency is shown with the locale's decimal point. m_shownHz keeps what
            // that same text parses back to, so Pending and Save compare the box with the shown
            // text.
            const QString mhz = FrequencyMHzText(channel->Frequency())
                                    .replace(QLatin1Char('.'), QLocale().decimalPoint());
            m_ui->edtFrequency->setText(mhz);
            m_shownHz = FrequencyHzFromText(mhz, QLocale().decimalPoint().at(0)).value_or(0);
            // An Id not among the items falls back to matching the channel's Standard text,
            // ignoring case. If that fails too, index -1 leaves no protocol chosen.
            int protocol = m_ui->cmbProtocol->findData(channel->ProtocolId());
            if (protocol < 0)
                protocol = m_ui->cmbProtocol->findText(channel->Standard(), Qt::MatchFixedString);
            m_ui->cmbProtocol->setCurrentIndex(protocol);
            // An unknown charset name selects the first item, ASCII.
            m_ui->cmbCharset->setCurrentIndex(
                std::max(0, m_ui->cmbCharset->findData(TVelSystem::ChannelCharset(channelNo))));
            m_ui->chkOn->setChecked(channel->IsOn());
            m_ui->chkAlarmOn->setChecked(channel->AlarmOn());
            m_ui->chkCapFilterOn->setChecked(channel->GetSwitch(csCapFilterOn));
            m_ui->chkTextFilterOn->setChecked(channel->GetSwitch(csTextFilterOn));
            m_ui->chkComboFilterOn->setChecked(channel->GetSwitch(csComboFilterOn));
            m_ui->chkShowFilteredOnly->setChecked(channel->GetSwitch(csShowFilteredOnly));
        }
    }
    m_filling = false;
    UpdateState();
}

// Choosing the shown channel again does nothing. Any other choice first settles unsaved changes.
void TfrmEditChannel::ChooseChannel(int index)
{
    const int wanted = m_ui->cmbChannel->itemData(index).toInt();
    if (wanted == m_channelNo)
        return;
    if (!MayLeave()) {
        FillChannels(m_channelNo); // the choice goes back to the channel being edited
        return;
    }
    ShowChannel(wanted);
}

// Holds the read lock for the whole comparison. An unparsable frequency gives nullopt, which
// differs from m_shownHz and so counts as a change; Save then reports it. With no protocol chosen,
// the protocol is not compared.
bool TfrmEditChannel::Pending() const
{
    TVelChannels& channels = m_system.Channels();
    TReadLock lock(channels);
    const TVelChannel* channel = Channel();
    if (!channel)
        return false;
    const std::optional<int> hz =
        FrequencyHzFromText(m_ui->edtFrequency->text(), QLocale().decimalPoint().at(0));
    const int protocol = m_ui->cmbProtocol->currentData().toInt();
    return m_ui->edtTitle->text().trimmed() != channel->ChannelName() || hz != m_shownHz ||
           (m_ui->cmbProtocol->currentIndex() >= 0 && protocol != channel->ProtocolId()) ||
           CharsetChoice() != TVelSystem::ChannelCharset(m_channelNo) ||
           m_ui->chkOn->isChecked() != channel->IsOn() ||
           m_ui->chkAlarmOn->isChecked() != channel->AlarmOn() ||
           m_ui->chkCapFilterOn->isChecked() != channel->GetSwitch(csCapFilterOn) ||
           m_ui->chkTextFilterOn->isChecked() != channel->GetSwitch(csTextFilterOn) ||
           m_ui->chkComboFilterOn->isChecked() != channel->GetSwitch(csComboFilterOn) ||
           m_ui->chkShowFilteredOnly->isChecked() != channel->GetSwitch(csShowFilteredOnly);
}

void TfrmEditChannel::UpdateState()
{
    if (m_filling)
        return;
    // Delete needs at least two channels, so the last channel always stays. New stops at
    // MaxChannels.
    int count = 0;
    {
        TReadLock lock(m_system.Channels());
        count = m_system.Channels().Count();
    }
    const bool shown = Channel() != nullptr;
    m_ui->btnSave->setEnabled(Pending());
    m_ui->btnNew->setEnabled(count < TVelChannels::MaxChannels);
    m_ui->btnDelete->setEnabled(shown && count > 1);
    // Hardware can be applied only while the system is stopped or can retune live.
    m_ui->btnApply->setEnabled(shown &&
                               (m_system.RunState() == rsStopped || m_system.RetunesLive()));
    m_ui->btnSetAlarm->setEnabled(shown);
}

// Returns true when no channel is shown, so a missing channel never blocks leaving. The title and
// frequency are checked before anything is written.
bool TfrmEditChannel::Save()
{
    TVelChannel* channel = Channel();
    if (!channel)
        return true;
    const QString title = m_ui->edtTitle->text().trimmed();
    if (title.isEmpty()) {
        MessageBoxes().Error(QStringLiteral("The channel title must not be empty."));
        m_ui->edtTitle->setFocus();
        return false;
    }
    const std::optional<int> hz =
        FrequencyHzFromText(m_ui->edtFrequency->text(), QLocale().decimalPoint().at(0));
    if (!hz) {
        MessageBoxes().Error(
            QStringLiteral("\"%1\" is not a frequency in MHz from -2147.483648 to 2147.483647.")
                .arg(m_ui->edtFrequency->text()));
        m_ui->edtFrequency->setFocus();
        return false;
    }
    const int protocolIndex = m_ui->cmbProtocol->currentIndex();
    const TVelProtocolRec* protocol =
        protocolIndex >= 0 ? m_system.Protocols().Items(protocolIndex) : nullptr;
    const bool on = m_ui->chkOn->isChecked();
    const bool alarmOn = m_ui->chkAlarmOn->isChecked();
    TVelChannels& channels = m_system.Channels();
    const bool saved = RunEditorAction([&] {
        // The thread starts or stops outside the lock: it needs the shared lock to finish.
        if (on != channel->IsOn())
            channels.SwitchOn(*channel, on);
        TWriteLock lock(channels);
        channel->SetChannelName(title);
        channel->SetAlarmOn(alarmOn);
        channel->SetSwitch(csCapFilterOn, m_ui->chkCapFilterOn->isChecked());
        channel->SetSwitch(csTextFilterOn, m_ui->chkTextFilterOn->isChecked());
        channel->SetSwitch(csComboFilterOn, m_ui->chkComboFilterOn->isChecked());
        channel->SetSwitch(csShowFilteredOnly, m_ui->chkShowFilteredOnly->isChecked());
        // The frequency is written only when the box parses to a value other than the one shown,
        // so the stored value stays as it is unless the box was edited.
        if (*hz != m_shownHz)
            channel->SetFrequency(*hz);
        if (protocol && protocol->Id != channel->ProtocolId())
            channel->SetProtocol(*protocol);
        channel->Save();
        // A channel that is off, or has alarms off, has all its alarm watches stopped in the same
        // write.
        if (!channel->IsOn() || !channel->AlarmOn())
            channel->Alarms().StopAll();
    });
    // The charset is stored apart from the channel, and only after the channel itself saved.
    if (saved && CharsetChoice() != TVelSystem::ChannelCharset(m_channelNo))
        TVelSystem::SetChannelCharset(m_channelNo, CharsetChoice());
    if (saved && (!on || !alarmOn))
        m_reception.ClearAlarms(m_channelNo); // its popups close, its light goes out
    // Shown again whether or not saving worked, so the fields always show what is stored.
    ShowChannel(m_channelNo);
    return saved;
}

QString TfrmEditChannel::CharsetChoice() const
{
    return m_ui->cmbCharset->currentData().toString();
}

// Passes Save as the way to keep the changes, and returns its result when that path is taken.
bool TfrmEditChannel::MayLeave()
{
    return SettleUnsavedChanges(Pending(), ChannelText(), [this] { return Save(); });
}

// The new channel gets one alarm and is stored while the write lock is held. If either step
// throws, the channel is removed before the exception propagates. A full list also returns early,
// so in both cases created stays 0 and nothing more happens.
void TfrmEditChannel::NewChannel()
{
    if (!MayLeave())
        return;
    TVelChannels& channels = m_system.Channels();
    int created = 0;
    RunEditorAction([&] {
        TWriteLock lock(channels);
        if (channels.Count() >= TVelChannels::MaxChannels)
            return;
        TVelChannel* channel = channels.AddNew(channels.NextFreeId());
        try {
            TVelAlarms& alarms = channel->Alarms();
            alarms.AddNew(alarms.NextFreeId());
            channel->Save(); // stores the alarm too
        } catch (...) {
            channels.Remove(channel); // nothing half made stays in the list
            throw;
        }
        created = channel->ChannelNo();
    });
    if (created) {
        // HookAlarms runs outside the lock, once the channel and its alarm exist.
        m_reception.HookAlarms();
        ShowChannel(created);
    }
}

void TfrmEditChannel::DeleteChannel()
{
    TVelChannel* channel = Channel();
    TVelChannels& channels = m_system.Channels();
    if (!channel || channels.Count() <= 1)
        return;
    const int channelNo = m_channelNo;
    // The channel is stopped and its alarms cleared before the question. If the user declines, it
    // restarts only when it is switched on and the system is running.
    channel->Stop();
    m_reception.ClearAlarms(channelNo);
    // Asked before the lock is taken: the pipeline must not stand still behind an open box.
    if (!ConfirmDeleteOf(*channel)) {
        if (channel->IsOn() && m_system.RunState() != rsStopped)
            channel->Start();
        return;
    }
    RunEditorAction([&] {
        TWriteLock lock(channels);
        channels.Delete(channel, false);
    });
    // After deletion the first remaining channel is shown.
    int first = 0;
    {
        TReadLock lock(channels);
        if (channels.Count() > 0)
            first = channels.Channel(0)->ChannelNo();
    }
    ShowChannel(first);
}

void TfrmEditChannel::ApplyHardware()
{
    // MayLeave runs first, so unsaved fields are saved or dropped before the stored settings are
    // sent.
    if (!Channel() || !MayLeave())
        return;
    ShowChannel(m_channelNo); // what is sent is what is stored
    m_ui->lblApplying->setText(QStringLiteral("Applying hardware settings..."));
    // repaint draws the note immediately, before the apply call runs on this thread.
    m_ui->lblApplying->repaint();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RunEditorAction([this] {
        if (const TVelChannel* channel = Channel())
            m_system.ApplyHardware(*channel);
    });
    QApplication::restoreOverrideCursor();
    m_ui->lblApplying->clear();
}

void TfrmEditChannel::SetAlarms()
{
    if (!Channel())
        return;
    // The alarm editor is modal and works on this channel number. Its constructor raises
    // EVelNoObject when the channel no longer exists.
    TfrmEditAlarm editor(m_system, m_reception, m_channelNo, this);
    editor.exec();
}

void TfrmEditChannel::reject()
{
    // Closing by button, Escape or the window frame goes through MayLeave, and declining keeps the
    // dialog open.
    if (MayLeave())
        QDialog::reject();
}

bool TfrmEditChannel::eventFilter(QObject* watched, QEvent* event)
{
    // A key the frequency box would refuse is refused audibly.
    if (watched == m_ui->edtFrequency && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString typed = key->text();
        // Keys without printable text, such as Backspace or the arrows, always pass through.
        if (!typed.isEmpty() && typed[0].isPrint()) {
            QLineEdit* edit = m_ui->edtFrequency;
            QString text = edit->text();
            int position = edit->cursorPosition();
            // The text after the key is built the way the edit would build it: a selection is
            // replaced, otherwise the key is inserted at the cursor. For example, with "12.5" and
            // the cursor at the end, typing "." gives "12.5.", which the validator refuses.
            if (edit->hasSelectedText()) {
                position = edit->selectionStart();
                text.remove(position, edit->selectedText().size());
            }
            text.insert(position, typed);
            int unused = 0;
            if (text.size() > edit->maxLength() ||
                edit->validator()->validate(text, unused) == QValidator::Invalid) {
                QApplication::beep();
                // Returning true swallows the key, so the edit never sees it.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tarvex
