#pragma once
// Where the next popup window goes: popups cascade 30 pixels right and down from the last one
// while they fit on the screen, and start again at (30, 60) when none is open or the next
// would not fit.

#include <QPoint>
#include <QSize>

namespace tarvex {

class TPopupPlacer {
public:
    static constexpr QPoint Origin{30, 60};
    static constexpr int Step = 30;

    // The position of a popup of the size about to open on a screen of the size; counts it.
    QPoint Place(QSize popup, QSize screen);
    // A popup closed.
    void Closed();
    int OpenCount() const { return m_open; }

private:
    int m_open = 0;
    QPoint m_last = Origin;
};

} // namespace tarvex
