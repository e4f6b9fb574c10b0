/*
 * Keeps a window's position across runs. A TFormPosition, made a child of the window, reads the
 * stored left and top edges as it is built and then watches the window's Show and Hide events
 * through an event filter. A missing or off-screen position sets m_centre, and centring waits for
 * the first Show, when the frame size is known. m_restored is set once a position is known, by
 * restoring or by centring, and only then do a Hide or the destructor write the position back.
 */
#include "ui/formposition.h"

#include "store/dataaccess.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <climits>

namespace tarvex {

namespace {

const QString kSection = QStringLiteral("FormPosition");

} // namespace

TFormPosition::TFormPosition(QWidget* window) : QObject(window), m_window(window)
{
    // The position is applied before the event filter is installed, so that move produces no event
    // here.
    Restore();
    window->installEventFilter(this);
}

// The destructor writes only when the window has moved since the last restore, centring or save,
// which avoids a write for an unchanged position.
TFormPosition::~TFormPosition()
{
    // The window is being destroyed with its children; its geometry is still valid here.
    if (m_restored && m_window->pos() != m_saved)
        Save();
}

void TFormPosition::Restore()
{
    const QString name = m_window->objectName();
    // A window without an objectName has no keys, so it is neither restored nor saved, and it is
    // not centred either.
    if (name.isEmpty())
        return;
    const TSettingsFile settings = TDataAccess::Settings();
    // INT_MIN marks a missing key, because a real coordinate may be negative when a screen lies
    // left of or above the primary one.
    constexpr int unset = INT_MIN;
    const int left = settings.ReadInteger(kSection, name + QStringLiteral("Left"), unset);
    const int top = settings.ReadInteger(kSection, name + QStringLiteral("Top"), unset);
    // A position saved on a screen that is gone would open the dialog where nobody sees it.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The point 10 pixels inside the stored top-left corner must lie on the virtual desktop. For
    // example, a left edge of -1500 with no screen to the left fails and the dialog is centred
    // instead. Without a primary screen the check is skipped.
    if (left == unset || top == unset ||
        (screen && !screen->virtualGeometry().contains(left + 10, top + 10))) {
        m_centre = true;
        return;
    }
    m_window->move(left, top);
    m_saved = QPoint(left, top);
    m_restored = true;
}

void TFormPosition::Centre()
{
    // The owner is the top window of the parent widget. Its frame is used only while it is
    // visible.
    const QWidget* parent = m_window->parentWidget() ? m_window->parentWidget()->window() : nullptr;
    QRect over = parent && parent->isVisible() ? parent->frameGeometry() : QRect();
    // With no visible owner, the primary screen's available area is used, or a 1024x768 rectangle
    // when there is no screen. For example, an owner frame at (100,100) of size 800x600 has its
    // centre at (499,399), so a 400x300 dialog moves to (299,249).
    if (over.isEmpty()) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        over = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    }
    const QSize size = m_window->frameGeometry().size();
    m_window->move(over.center() - QPoint(size.width() / 2, size.height() / 2));
    // Recording the centred place makes later Hide events save it, even if the user never moves
    // the dialog.
    m_saved = m_window->pos();
    m_restored = true;
}

void TFormPosition::Save()
{
    const QString name = m_window->objectName();
    if (name.isEmpty())
        return;
    TSettingsFile settings = TDataAccess::Settings();
    const QPoint at = m_window->pos();
    m_saved = at;
    // Both keys are written in one section write. For example, a window named "HelpForm" at
    // (40,60) gets HelpFormTop=60 and HelpFormLeft=40.
    settings.WriteSection(kSection, {{name + QStringLiteral("Top"), QString::number(at.y())},
                                     {name + QStringLiteral("Left"), QString::number(at.x())}});
}

bool TFormPosition::eventFilter(QObject* watched, QEvent* event)
{
    // m_centre is cleared before Centre runs, so only the first Show centres the window.
    if (watched == m_window && event->type() == QEvent::Show && m_centre) {
        m_centre = false;
        Centre();
    }
    if (watched == m_window && event->type() == QEvent::Hide && m_restored)
        Save();
    // The filter only observes: every event, including Show and Hide, goes on to the window.
    return QObject::eventFilter(watched, event);
}

void RememberPosition(QWidget* window)
{
    // The object is not kept here: its QObject parent is the window, which deletes it together
    // with itself.
    new TFormPosition(window);
}

} // namespace tarvex
