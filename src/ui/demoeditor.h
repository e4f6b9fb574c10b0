#pragma once
// The demo generator's settings: the message file and how many of its lines make one page,
// whether demo pages are stored, the channel order, the capcode range, the pause between
// pages and the periodic page for the alarm capcode. OK stores them in the settings file.

#include <QDialog>
#include <memory>

namespace Ui {
class TfrmEditDemo;
}

class QLineEdit;

namespace tarvex {

class TDemoMsg;

class TfrmEditDemo : public QDialog {
    Q_OBJECT
public:
    // The generator is not owned.
    explicit TfrmEditDemo(TDemoMsg& demo, QWidget* parent = nullptr);
    ~TfrmEditDemo() override;

    // Whether a shown value differs from the generator's.
    bool Pending() const;
    // Checks and stores the shown values; false when they were refused (nothing is stored).
    bool Apply();

    void accept() override;
    void reject() override;

private:
    void ShowSettings();
    void ChooseFile();
    void UpdateLines();
    // The shown value, or the stored one when the box holds no number.
    int NumberOr(const QLineEdit& edit, int stored) const;
    int ShownInterval() const;

    std::unique_ptr<Ui::TfrmEditDemo> m_ui;
    TDemoMsg& m_demo;
};

} // namespace tarvex
