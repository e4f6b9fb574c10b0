#pragma once
// The CSV delimiter choice of the report files: "Use System Settings", "Comma (,)", "Tab",
// "Semicolon (;)" or "Other" with a delimiter of the user's own. The choice is one box, used
// by the CSV delimiter dialog and by the CSV page of the system settings.

#include "ui/settingspage.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TCsvDelimiterBox;
class TfrmCsvDelimiter;
} // namespace Ui

namespace tarvex {

class TVelSystem;

class TCsvDelimiterBox : public TSettingsPage {
    Q_OBJECT
public:
    // The system is set once, before use (the box is also made by Designer forms).
    explicit TCsvDelimiterBox(QWidget* parent = nullptr);
    ~TCsvDelimiterBox() override;

    void SetSystem(TVelSystem& system);

    QString Title() const override { return QStringLiteral("CSV File"); }
    void Load() override;
    // Refuses an empty or blank delimiter of its own (and one that would break the file's
    // quoting), shows the stored one again and keeps the box open.
    bool Validate() override;
    // Writes the choice and the delimiter at once.
    void Apply() override;

    // 0 system, 1 comma, 2 tab, 3 semicolon, 4 other.
    int ChosenIndex() const;

private:
    void UpdateState();

    std::unique_ptr<Ui::TCsvDelimiterBox> m_ui;
    TVelSystem* m_system = nullptr;
};

class TfrmCsvDelimiter : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCsvDelimiter(TVelSystem& system, QWidget* parent = nullptr);
    ~TfrmCsvDelimiter() override;

    TCsvDelimiterBox& Box() const;

    void accept() override;
    void reject() override;

private:
    // Checks the choice and stores it; false when refused.
    bool Store();

    std::unique_ptr<Ui::TfrmCsvDelimiter> m_ui;
};

} // namespace tarvex
