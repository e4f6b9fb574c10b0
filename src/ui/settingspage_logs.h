#pragma once
// The logs page of the system settings: for the alarm, gateway and device logs, whether they
// are written, how many files they rotate through and how many entries each file takes, the
// viewer's stay-on-top switch, the gateway log's debug mode and the alarm log's text.

#include "ui/settingspage.h"

#include <QGroupBox>
#include <memory>

namespace Ui {
class TLogSettingsBox;
}

namespace tarvex {

class TCustomLog;
class TAlertLog;
class TVelSystem;

class TLogSettingsBox : public QGroupBox {
    Q_OBJECT
public:
    // The log is not owned. The debug mode is offered when asked for, the alarm text for the
    // alarm log.
    TLogSettingsBox(TCustomLog& log, bool debugMode, QWidget* parent = nullptr);
    ~TLogSettingsBox() override;

    void Load();
    void Apply();

private:
    std::unique_ptr<Ui::TLogSettingsBox> m_ui;
    TCustomLog& m_log;
    TAlertLog* m_alertLog;
};

class TLogsPage : public TSettingsPage {
    Q_OBJECT
public:
    explicit TLogsPage(TVelSystem& system, QWidget* parent = nullptr);

    QString Title() const override { return QStringLiteral("Logs"); }
    void Load() override;
    void Apply() override;

private:
    TLogSettingsBox* m_boxes[4];
};

} // namespace tarvex
