#pragma once
// The about window, and the same window without border as the splash shown during start-up.

#include <QDialog>
#include <memory>

namespace Ui {
class TfrmAbout;
}

namespace tarvex {

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);
    ~TfrmAbout() override;

protected:
    std::unique_ptr<Ui::TfrmAbout> m_ui;
};

class TfrmSplash : public TfrmAbout {
    Q_OBJECT
public:
    TfrmSplash();
    ~TfrmSplash() override;
    // Sets the status line and repaints at once.
    void ShowStatus(const QString& text);
    QString Status() const;
};

} // namespace tarvex
