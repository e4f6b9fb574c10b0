#pragma once
// Dialogs that remember where the user left them: the top and left edges are read from section
// "FormPosition" of the settings file (keys <window name>Top and <window name>Left) when the
// dialog is made, and written back when it is hidden or destroyed. A dialog with no stored
// place (or one off every screen) opens centred on the window it belongs to.

#include <QObject>
#include <QPoint>

class QWidget;

namespace tarvex {

class TFormPosition : public QObject {
public:
    // Restores the position of `window` at once; the window's objectName names the keys.
    explicit TFormPosition(QWidget* window);
    ~TFormPosition() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Restore();
    void Centre();
    void Save();

    QWidget* m_window;
    bool m_restored = false;
    bool m_centre = false; // centred when first shown, once its size is known
    QPoint m_saved;
};

// Installs a TFormPosition owned by the window.
void RememberPosition(QWidget* window);

} // namespace tarvex
