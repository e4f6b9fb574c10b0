#pragma once
// Strict parsing of numeric command-line options: the whole value must be a decimal number
// inside the option's range.

#include <QString>

namespace tarvex {

struct TNumberRange {
    qint64 Min;
    qint64 Max;
};

// Empty when `text` is a number inside the range (then stored in `value`); otherwise the one
// line that names the option and the range it accepts.
QString ParseNumberOption(const QString& option, const QString& text, TNumberRange range,
                          int& value);

} // namespace tarvex
