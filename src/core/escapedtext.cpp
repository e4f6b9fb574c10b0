/*
 * Converts texts to the backslash-escaped form of the XML files and back. Write walks the text
 * once: it doubles backslashes, turns line breaks into a backslash and "n" and, in unicode mode,
 * turns each character NeedsCode flags into a backslash, "u" and four upper-case hex digits. Read
 * undoes these steps, looking one character ahead. HexValue and CodeAt parse the four digits for
 * Read.
 */
#include "core/escapedtext.h"

#include "core/textutils.h"

namespace tarvex {

namespace {

int HexValue(QChar c)
{
    // Non-ASCII characters are never hex digits; cutting them to char would otherwise alias some
    // onto ASCII digits or letters.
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
        // Digits are accumulated high first: "00e9" gives 0, 0, 14, then 14 * 16 + 9 = 233.
        code = code << 4 | digit;
    }
    return code;
}

// Characters an XML 1.0 document cannot hold, and CR and LF, which a parser would change.
bool NeedsCode(const QString& text, qsizetype i)
{
    const char16_t c = text[i].unicode();
    if (c < 0x20 || c == 0xFFFE || c == 0xFFFF)
        return true;
    if (QChar::isHighSurrogate(c))
        return i + 1 >= text.size() || !text[i + 1].isLowSurrogate();
    if (QChar::isLowSurrogate(c))
        return i == 0 || !text[i - 1].isHighSurrogate();
    return false;
}

} // namespace

QString TEscapedText::Write(const QString& text, bool unicode)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A CR LF pair counts as one line break in both modes and is written as one backslash and
        // "n".
        const bool crLf =
            c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n');
        if (c == QLatin1Char('\\')) {
            out += QStringLiteral("\\\\");
        } else if (crLf || (!unicode && (c == QLatin1Char('\r') || c == QLatin1Char('\n')))) {
            out += QStringLiteral("\\n");
            // Skips the LF of the pair so that it is not written a second time.
            i += crLf ? 1 : 0;
        } else if (unicode && NeedsCode(text, i)) {
            // Each UTF-16 unit is coded on its own: a tab becomes a backslash, "u" and 0009.
            out += QStringLiteral("\\u") +
                   QStringLiteral("%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0')).toUpper();
        } else {
            out += c;
        }
    }
    return out;
}

QString TEscapedText::Read(const QString& text, bool unicode)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A null QChar at the end sends a trailing backslash to the last branch, which keeps it as
        // is.
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        if (c == QLatin1Char('\\') && next == QLatin1Char('\\')) {
            out += c;
            ++i;
        } else if (c == QLatin1Char('\\') && next == QLatin1Char('n')) {
            // Every escaped line break reads as CR LF, so a lone LF written without unicode comes
            // back as CR LF.
            out += QStringLiteral("\r\n");
            ++i;
        } else if (const int code = unicode && c == QLatin1Char('\\') && next == QLatin1Char('u')
                                        ? CodeAt(text, i + 2)
                                        : -1;
                   code >= 0) {
            out += QChar(char16_t(code));
            // Skips the "u" and the four digits. A short or bad code leaves the backslash to the
            // last branch, and the "u" is then copied as an ordinary character.
            i += 5;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace tarvex
