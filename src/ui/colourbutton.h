#pragma once
// A button that shows a stored colour (0x00BBGGRR or a system colour) as its face and lets the
// user pick another one in the colour dialog.

#include "core/colors.h"

#include <QPushButton>

namespace tarvex {

class TColourButton : public QPushButton {
    Q_OBJECT
public:
    explicit TColourButton(QWidget* parent = nullptr);

    TColor Colour() const { return m_colour; }
    // Shows the colour; emits Changed only when it differs.
    void SetColour(TColor colour);

    // A plain colour in the stored form.
    static TColor FromQColor(const QColor& colour);

Q_SIGNALS:
    void Changed(TColor colour);

private:
    void Choose();
    void Paint();

    TColor m_colour = 0xFFFFFF;
};

} // namespace tarvex
