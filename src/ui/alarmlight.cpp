/*
 * Draws a channel's alarm indicator as a fixed 20×20 label with its picture scaled to fit.
 * ShowImage maps the two built-in names to bundled resources and marks the light lit, Clear
 * empties it and marks it unlit, and a left click emits Clicked.
 */
#include "ui/alarmlight.h"

#include <QMouseEvent>
#include <QPixmap>

namespace tarvex {

TAlarmLight::TAlarmLight(QWidget* parent) : QLabel(parent)
{
    setFixedSize(20, 20);
    setScaledContents(true);
}

void TAlarmLight::ShowImage(const QString& imageName)
{
    QString path = imageName;
    if (imageName == TVelAlarms::BuiltInOn)
        path = QStringLiteral(":/images/velAlertOn.bmp");
    else if (imageName == TVelAlarms::BuiltInOff)
        path = QStringLiteral(":/images/velAlertOff.bmp");
    QPixmap picture(path);
    // A picture that fails to load is replaced by the bundled "on" image, so a raised alarm still
    // shows. An empty name loads nothing, leaving the label blank but lit.
    if (picture.isNull() && !imageName.isEmpty())
        picture.load(QStringLiteral(":/images/velAlertOn.bmp"));
    setPixmap(picture);
    m_lit = true;
}

void TAlarmLight::Clear()
{
    clear();
    m_lit = false;
}

void TAlarmLight::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT Clicked();
    QLabel::mousePressEvent(event);
}

} // namespace tarvex
