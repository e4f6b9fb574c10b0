#pragma once
// The popup windows of filter hits and alarms: stay-on-top tool windows with a read-only text,
// cascading on the screen, flashing their caption, closing by themselves after their time-out.

#include "filtering/popalert.h"
#include "filtering/popupdisplay.h"
#include "filtering/popupplacer.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <vector>

class QTextEdit;

namespace tarvex {

class TfrmAlertPopup : public QWidget {
    Q_OBJECT
public:
    explicit TfrmAlertPopup(const TPopAlert& popup);
    // The caption it was given (the title shown alternates while it flashes).
    const QString& Caption() const { return m_caption; }

Q_SIGNALS:
    // Once, when the window closes (it then deletes itself).
    void Closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Flash();

    QTextEdit* m_text;
    QTimer m_flashTimer;
    QTimer m_closeTimer;
    bool m_highlighted = false;
    bool m_closed = false;
    QString m_caption;
    QPalette m_normalPalette;
};

// Shows popups, keeps their placement and closes them by caption.
class TAlertPopups : public QObject, public TPopupDisplay {
    Q_OBJECT
public:
    TAlertPopups() = default;
    // Closes the popups that are still open.
    ~TAlertPopups() override;
    void ShowPopup(const TPopAlert& popup) override;
    void ClosePopups(const QString& caption) override;
    int OpenCount() const { return m_placer.OpenCount(); }
    std::vector<TfrmAlertPopup*> OpenWindows() const;

private:
    TPopupPlacer m_placer;
    std::vector<QPointer<TfrmAlertPopup>> m_windows;
};

// Converts a stored colour (0x00BBGGRR or system colour 0xFF0000nn) for display.
QColor ToQColor(TColor colour, const QPalette& palette);

} // namespace tarvex
