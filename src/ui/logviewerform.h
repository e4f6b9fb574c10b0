#pragma once
// The viewer window of one log: the current file, followed live through the log's posted
// events (0x8169) while the window is open. Created once, then only shown again.

#include <QWidget>
#include <memory>

namespace Ui {
class TfrmLogViewer;
}

namespace tarvex {

class TCustomLog;

class TfrmLogViewer : public QWidget {
    Q_OBJECT
public:
    // The log is not owned and must outlive the window.
    TfrmLogViewer(TCustomLog& log, QWidget* parent = nullptr);
    ~TfrmLogViewer() override;

    // Loads the current file, registers for new entries and shows the window.
    void ShowViewer();
    QString Text() const;
    void Clear();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QString Title(const QString& path, bool separatorOfNewFile) const;
    void ApplyDisplay();
    void SetStayOnTop(bool on);
    void ChooseFont();
    void ChooseColour();
    void UpdateButtons();

    std::unique_ptr<Ui::TfrmLogViewer> m_ui;
    TCustomLog& m_log;
};

} // namespace tarvex
