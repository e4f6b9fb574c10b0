#pragma once
// The shared message boxes shown with QMessageBox, modal to the whole application.

#include "core/messageboxes.h"

namespace tarvex {

class TQtMessageBoxes : public TMessageBoxes {
public:
    TBoxAnswer Show(TBoxKind kind, const QString& text, int timeoutMs = 0) override;
    TBoxAnswer ShowCaptioned(TBoxKind kind, const QString& caption, const QString& text,
                             TBoxButtons buttons, int timeoutMs = 0) override;
};

} // namespace tarvex
