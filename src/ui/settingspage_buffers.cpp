/*
 * Buffers page of the system settings: two spin boxes, bounded by the shared setting limits, edit
 * the system's BufferSize and ChBufferSize. Load copies both values in and Apply writes them
 * straight back into the settings object, keeping the base Validate.
 */
#include "ui/settingspage_system.h"

#include "system/velsystem.h"
#include "ui/editorsupport.h"
#include "ui_settingspage_buffers.h"

namespace tarvex {

TBuffersPage::TBuffersPage(TVelSystem& system, QWidget* parent)
    : TSettingsPage(parent), m_ui(std::make_unique<Ui::TBuffersPage>()), m_system(system)
{
    m_ui->setupUi(this);
    ApplyLimit(*m_ui->spnBufferSize, SettingLimits::BufferSize);
    ApplyLimit(*m_ui->spnChBufferSize, SettingLimits::ChBufferSize);
    WatchEdits();
    Reload();
}

TBuffersPage::~TBuffersPage() = default;

void TBuffersPage::Load()
{
    m_ui->spnBufferSize->setValue(m_system.Settings().BufferSize);
    m_ui->spnChBufferSize->setValue(m_system.Settings().ChBufferSize);
}

void TBuffersPage::Apply()
{
    m_system.Settings().BufferSize = m_ui->spnBufferSize->value();
    m_system.Settings().ChBufferSize = m_ui->spnChBufferSize->value();
}

} // namespace tarvex
