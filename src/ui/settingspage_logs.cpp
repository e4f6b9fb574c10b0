/*
 * Shows and stores one log's settings per group box; TLogsPage builds four boxes and passes Load
 * and Apply to each of them in turn. A box writes its values through the log's setters and then
 * has the log save them.
 */
#include "ui/settingspage_logs.h"

#include "logs/alertlog.h"
#include "logs/emaillog.h"
#include "logs/logdevice.h"
#include "logs/ondralog.h"
#include "system/velsystem.h"
#include "ui/editorsupport.h"
#include "ui_settingspage_log.h"

#include <QGridLayout>

namespace tarvex {

TLogSettingsBox::TLogSettingsBox(TCustomLog& log, bool debugMode, QWidget* parent)
    : QGroupBox(parent), m_ui(std::make_unique<Ui::TLogSettingsBox>()), m_log(log),
      m_alertLog(dynamic_cast<TAlertLog*>(&log))
{
    m_ui->setupUi(this);
    ApplyLimit(*m_ui->spnMaxFiles, SettingLimits::LogMaxFiles);
    ApplyLimit(*m_ui->spnMaxItems, SettingLimits::LogMaxItems);
    setTitle(log.TitleName());
    m_ui->chkDebugMode->setVisible(debugMode);
    m_ui->capFmtStr->setVisible(m_alertLog != nullptr);
    m_ui->txtFmtStr->setVisible(m_alertLog != nullptr);
}

TLogSettingsBox::~TLogSettingsBox() = default;

void TLogSettingsBox::Load()
{
    m_ui->chkLogEnabled->setChecked(m_log.LogEnabled());
    m_ui->spnMaxFiles->setValue(m_log.MaxFiles());
    m_ui->spnMaxItems->setValue(m_log.MaxItems());
    m_ui->chkStayOnTop->setChecked(m_log.StayOnTop());
    m_ui->chkDebugMode->setChecked(m_log.DebugMode());
    if (m_alertLog) {
        QString text = m_alertLog->FmtStr();
        // The stored text uses CRLF line ends and the editor uses LF; Apply turns them back, so
        // "a\r\nb" shows as two lines and is saved again as "a\r\nb".
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        m_ui->txtFmtStr->setPlainText(text);
    }
}

void TLogSettingsBox::Apply()
{
    m_log.SetLogEnabled(m_ui->chkLogEnabled->isChecked());
    m_log.SetMaxFiles(m_ui->spnMaxFiles->value());
    m_log.SetMaxItems(m_ui->spnMaxItems->value());
    m_log.SetStayOnTop(m_ui->chkStayOnTop->isChecked());
    // isHidden is true only for a checkbox hidden in the constructor, not merely because the page
    // is off screen, so a log that does not offer debug mode keeps its setting.
    if (!m_ui->chkDebugMode->isHidden())
        m_log.SetDebugMode(m_ui->chkDebugMode->isChecked());
    if (m_alertLog) {
        QString text = m_ui->txtFmtStr->toPlainText();
        text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        m_alertLog->SetFmtStr(text);
    }
    // Saved once, after all the setters have run.
    m_log.SaveSettings();
}

TLogsPage::TLogsPage(TVelSystem& system, QWidget* parent) : TSettingsPage(parent)
{
    // The alarm log with its text across the page, the others two by two below it.
    auto* layout = new QGridLayout(this);
    m_boxes[0] = new TLogSettingsBox(system.AlertLog(), false, this);
    // Only the gateway log's box offers the debug mode.
    m_boxes[1] = new TLogSettingsBox(system.GatewayLog(), true, this);
    m_boxes[2] = new TLogSettingsBox(system.DeviceLog(), false, this);
    m_boxes[3] = new TLogSettingsBox(system.EmailLog(), false, this);
    layout->addWidget(m_boxes[0], 0, 0, 1, 2);
    layout->addWidget(m_boxes[1], 1, 0, Qt::AlignTop);
    layout->addWidget(m_boxes[2], 1, 1, Qt::AlignTop);
    layout->addWidget(m_boxes[3], 2, 0, Qt::AlignTop);
    // The stretch on the empty fourth row keeps the boxes packed at the top.
    layout->setRowStretch(3, 1);
    WatchEdits();
    Reload();
}

void TLogsPage::Load()
{
    for (TLogSettingsBox* box : m_boxes)
        box->Load();
}

void TLogsPage::Apply()
{
    for (TLogSettingsBox* box : m_boxes)
        box->Apply();
}

} // namespace tarvex
