/*
 * Cascades each new popup from the last one placed, and falls back to Origin when none is open or
 * the next would overflow the screen.
 */
#include "filtering/popupplacer.h"

namespace tarvex {

QPoint TPopupPlacer::Place(QSize popup, QSize screen)
{
    QPoint next = Origin;
    if (m_open > 0) {
        next = m_last + QPoint(Step, Step);
        if (next.x() + popup.width() > screen.width() ||
            next.y() + popup.height() > screen.height())
            next = Origin;
    }
    m_last = next;
    ++m_open;
    return next;
}

void TPopupPlacer::Closed()
{
    if (m_open > 0)
        --m_open;
}

} // namespace tarvex
