#include "app/numberoption.h"

namespace tarvex {

QString ParseNumberOption(const QString& option, const QString& text, TNumberRange range,
                          int& value)
{
    bool ok = false;
    // Base 10 only: "0x10" or "010" must not mean something else than they seem to.
    const qlonglong parsed = text.trimmed().toLongLong(&ok, 10);
    if (!ok || parsed < range.Min || parsed > range.Max)
        return QStringLiteral("--%1: \"%2\" is not a whole number from %3 to %4")
            .arg(option, text)
            .arg(range.Min)
            .arg(range.Max);
    value = static_cast<int>(parsed);
    return QString();
}

} // namespace tarvex
