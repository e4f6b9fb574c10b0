#pragma once
// The device log: one entry per receiver action, with the action, its description and the
// raw data.

#include "logs/customlog.h"

namespace tarvex {

class TLogDevice : public TCustomLog {
public:
    TLogDevice();

    QString TitleName() const override { return QStringLiteral("Device Log"); }

protected:
    // An empty line, then "Log Item: N (time)", "Action: " with the caption, "Description: "
    // with the trimmed text and "Debug Info: " with the extra text; each entry starts with the
    // line break that ends the one before.
    QString FormatEntry(int number, const QString& caption, const QString& text,
                        const QString& extra) const override;
};

} // namespace tarvex
