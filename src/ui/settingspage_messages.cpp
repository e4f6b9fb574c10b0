/*
 * Edits message settings that Apply writes straight into the system's settings object. DeleteNow
 * deletes old messages at once rather than on Apply, then refreshes the last-deleted label from
 * the settings.
 */
#include "ui/settingspage_system.h"

#include "core/datetime.h"
#include "system/velsystem.h"
#include "ui/editorsupport.h"
#include "ui_settingspage_messages.h"

namespace tarvex {

TMessagesPage::TMessagesPage(TVelSystem& system, QWidget* parent)
    : TSettingsPage(parent), m_ui(std::make_unique<Ui::TMessagesPage>()), m_system(system)
{
    m_ui->setupUi(this);
    ApplyLimit(*m_ui->spnDisplayMsgNo, SettingLimits::DisplayMsgNo);
    ApplyLimit(*m_ui->spnDeleteInterval, SettingLimits::MsgDeleteInterval);
    ApplyLimit(*m_ui->spnDuplicateSeconds, SettingLimits::DuplicateSeconds);
    connect(m_ui->btnDeleteNow, &QPushButton::clicked, this, &TMessagesPage::DeleteNow);
    WatchEdits();
    Reload();
}

TMessagesPage::~TMessagesPage() = default;

void TMessagesPage::Load()
{
    const TSystemSettings& s = m_system.Settings();
    m_ui->spnDisplayMsgNo->setValue(s.DisplayMsgNo);
    m_ui->edtFormTitle->setText(s.FormTitle);
    m_ui->chkAutoDelete->setChecked(s.MsgAutoDelete);
    m_ui->spnDeleteInterval->setValue(s.MsgDeleteInterval);
    m_ui->spnDuplicateSeconds->setValue(s.DuplicateSeconds);
    ShowLastDeleted();
}

void TMessagesPage::Apply()
{
    TSystemSettings& s = m_system.Settings();
    s.DisplayMsgNo = m_ui->spnDisplayMsgNo->value();
    s.FormTitle = m_ui->edtFormTitle->text().trimmed();
    s.MsgAutoDelete = m_ui->chkAutoDelete->isChecked();
    s.MsgDeleteInterval = m_ui->spnDeleteInterval->value();
    s.DuplicateSeconds = m_ui->spnDuplicateSeconds->value();
}

int TMessagesPage::DeleteNow()
{
    // Deleting is for good: it is asked for, whatever the page says.
    int deleted = 0;
    // deleted stays 0 unless the action runs the lambda.
    RunEditorAction([&] {
        // Uses the days shown now, even if not yet applied: with 30 shown, the cut-off is today's
        // date minus 30.
        const TDateTime cutOff = VelDateOf(VelNow()) - m_ui->spnDeleteInterval->value();
        deleted = m_system.DeleteMessagesOlderThan(true, cutOff);
    });
    // The label is re-read from the settings whether or not anything was deleted.
    ShowLastDeleted();
    return deleted;
}

void TMessagesPage::ShowLastDeleted()
{
    const TDateTime last = m_system.Settings().MsgLastDeleted;
    // A time of 0 or less shows as "Never".
    m_ui->lblLastDeleted->setText(last > 0 ? VelDateTimeText(last) : QStringLiteral("Never"));
}

} // namespace tarvex
