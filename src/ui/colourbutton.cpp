/*
 * Shows a stored colour as a swatch icon on a push button. Clicking opens the colour dialog, and a
 * picked colour goes through SetColour, which repaints the swatch and emits Changed.
 */
#include "ui/colourbutton.h"

#include "ui/alertpopup.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

namespace tarvex {

TColourButton::TColourButton(QWidget* parent) : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, &TColourButton::Choose);
    Paint();
}

TColor TColourButton::FromQColor(const QColor& colour)
{
    // Packs the channels as 0x00BBGGRR: red 0x12, green 0x34 and blue 0x56 give 0x563412.
    return TColor(colour.red() | (colour.green() << 8) | (colour.blue() << 16));
}

void TColourButton::SetColour(TColor colour)
{
    // An equal colour returns here, so there is no repaint and no Changed signal.
    if (colour == m_colour)
        return;
    m_colour = colour;
    Paint();
    Q_EMIT Changed(colour);
}

void TColourButton::Choose()
{
    const QColor colour = QColorDialog::getColor(ToQColor(m_colour, palette()), this);
    if (colour.isValid())
        SetColour(FromQColor(colour));
}

void TColourButton::Paint()
{
    // A swatch beside the caption keeps the mnemonic readable on any colour.
    QPixmap swatch(28, 14);
    swatch.fill(ToQColor(m_colour, palette()));
    QPainter painter(&swatch);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    painter.end();
    setIcon(QIcon(swatch));
    setIconSize(swatch.size());
}

} // namespace tarvex
