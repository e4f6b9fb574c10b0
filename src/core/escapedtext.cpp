#include "core/escapedtext.h"

#include "core/textutils.h"

namespace tarvex {

namespace {

int HexValue(QChar c)
{
    return c.unicode() < 128 ? HexDigitValue(char(c.unicode())) : -1;
}

// The character of the four hex digits from `from`, or -1.
int CodeAt(const QString& text, qsizetype from)
{
    if (from + 4 > text.size())
        return -1;
    int code = 0;
    for (qsizetype i = from; i < from + 4; ++i) {
        const int digit = HexValue(text[i]);
        if (digit < 0)
            return -1;
        code = code << 4 | digit;
    }
    return code;
}

} // namespace

QString TEscapedText::Read(const QString& text, bool unicode)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        if (c == QLatin1Char('\\') && next == QLatin1Char('\\')) {
            out += c;
            ++i;
        } else if (c == QLatin1Char('\\') && next == QLatin1Char('n')) {
            out += QStringLiteral("\r\n");
            ++i;
        } else if (const int code = unicode && c == QLatin1Char('\\') && next == QLatin1Char('u')
                                        ? CodeAt(text, i + 2)
                                        : -1;
                   code >= 0) {
            out += QChar(char16_t(code));
            i += 5;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace tarvex
