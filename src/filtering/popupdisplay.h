#pragma once
// Where popups of hits and alarms appear. The window implements it with popup windows; domain
// code only asks for a popup to be shown or for the popups of a caption to be closed.

#include <QString>

namespace tarvex {

class TPopAlert;

class TPopupDisplay {
public:
    virtual ~TPopupDisplay() = default;
    // Shows a new popup window for the definition, whose lines are already expanded.
    virtual void ShowPopup(const TPopAlert& popup) = 0;
    // Closes every open popup window with this caption.
    virtual void ClosePopups(const QString& caption) = 0;
};

} // namespace tarvex
