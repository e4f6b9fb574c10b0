#include "ui/formposition.h"

#include "store/dataaccess.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace tarvex {

namespace {

const QString kSection = QStringLiteral("FormPosition");

} // namespace

TFormPosition::TFormPosition(QWidget* window) : QObject(window), m_window(window)
{
    Restore();
    window->installEventFilter(this);
}

TFormPosition::~TFormPosition()
{
    // The window is being destroyed with its children; its geometry is still valid here.
    if (m_restored && m_window->pos() != m_saved)
        Save();
}

void TFormPosition::Restore()
{
    const QString name = m_window->objectName();
    if (name.isEmpty())
        return;
    const TSettingsFile settings = TDataAccess::Settings();
    int left = settings.ReadInteger(kSection, name + QStringLiteral("Left"), DefaultEdge);
    int top = settings.ReadInteger(kSection, name + QStringLiteral("Top"), DefaultEdge);
    // A position saved on a screen that is gone would open the dialog where nobody sees it.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen && !screen->virtualGeometry().contains(left + 10, top + 10)) {
        left = DefaultEdge;
        top = DefaultEdge;
    }
    m_window->move(left, top);
    m_saved = QPoint(left, top);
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
    settings.WriteSection(kSection, {{name + QStringLiteral("Top"), QString::number(at.y())},
                                     {name + QStringLiteral("Left"), QString::number(at.x())}});
}

bool TFormPosition::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Hide)
        Save();
    return QObject::eventFilter(watched, event);
}

void RememberPosition(QWidget* window)
{
    new TFormPosition(window);
}

} // namespace tarvex
