#pragma once
// Dialogs that remember where the user left them: the top and left edges are read from section
// "FormPosition" of the settings file (keys <window name>Top and <window name>Left, 20 by
// default) when the dialog is made, and written back when it is hidden or destroyed.

#include <QObject>
#include <QPoint>

class QWidget;

namespace tarvex {

class TFormPosition : public QObject {
public:
    // Restores the position of `window` at once; the window's objectName names the keys.
    explicit TFormPosition(QWidget* window);
    ~TFormPosition() override;

    static constexpr int DefaultEdge = 20;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Restore();
    void Save();

    QWidget* m_window;
    bool m_restored = false;
    QPoint m_saved;
};

// Installs a TFormPosition owned by the window.
void RememberPosition(QWidget* window);

} // namespace tarvex
