#pragma once
// The gateway log: one entry per gateway event, with the raw frame in readable form.

#include "logs/customlog.h"

namespace tarvex {

class TOndraLog : public TCustomLog {
public:
    TOndraLog();

    QString TitleName() const override { return QStringLiteral("Ondra Log"); }

    // A raw gateway frame for reading: a text starting with 0x0E is trimmed at the left and
    // quoted (inner quotes doubled); otherwise runs of printable characters are quoted and
    // every control character is written as upper-case hex between blanks ("AB" 1F "CD").
    static QString ReadableText(const QString& extra);

protected:
    // "Log Item: N (time)", the caption, "Description: " with the trimmed text and
    // "Debug Info: " with the readable extra text, then an empty line.
    QString FormatEntry(int number, const QString& caption, const QString& text,
                        const QString& extra) const override;
};

} // namespace tarvex
