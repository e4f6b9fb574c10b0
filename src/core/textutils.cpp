/*
 * Small string helpers: case conversions, the article before a word, MD5 digests, ASCII-only case
 * handling, control-character escapes and hex digit values. ConfirmDelete passes its text to the
 * delete box of MessageBoxes.
 */
#include "core/textutils.h"

#include "core/messageboxes.h"

#include <QCryptographicHash>

namespace tarvex {

QString SentenceCase(const QString& text)
{
    QString result = text.toLower();
    if (!result.isEmpty())
        result[0] = result[0].toUpper();
    return result;
}

QString TitleCase(const QString& text)
{
    QString result = text.toLower();
    for (qsizetype i = 0; i < result.size(); ++i) {
        // Only a plain space starts a new word, so "new-york" becomes "New-york", and a tab does
        // not count either.
        if (i == 0 || result[i - 1] == QLatin1Char(' '))
            result[i] = result[i].toUpper();
    }
    return result;
}

QString WithArticle(const QString& word)
{
    static const QString vowels = QStringLiteral("AEIOaeio");
    if (!word.isEmpty() && vowels.contains(word[0]))
        return QStringLiteral("an ") + word;
    return QStringLiteral("a ") + word;
}

QString Md5Hex(const QByteArray& bytes)
{
    // toHex gives lower-case digits, and reading them as Latin-1 is enough because hex digits are
    // ASCII.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString Md5Hex(const QString& text) { return Md5Hex(text.toUtf8()); }

bool ConfirmDelete(const QString& text) { return MessageBoxes().Delete(text); }

static QChar AsciiLowerChar(QChar c)
{
    // Only A to Z are shifted, by the fixed ASCII distance to lower case, so "É" stays as it is
    // and the result never depends on the locale.
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        return QChar(c.unicode() + ('a' - 'A'));
    return c;
}

QString AsciiLower(const QString& text)
{
    QString result = text;
    for (QChar& c : result)
        c = AsciiLowerChar(c);
    return result;
}

bool SameTextAscii(const QString& a, const QString& b)
{
    // Texts of different lengths can never match, because each character maps to exactly one
    // character.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (AsciiLowerChar(a[i]) != AsciiLowerChar(b[i]))
            return false;
    }
    return true;
}

bool IsControlCharacter(QChar c)
{
    const char16_t code = c.unicode();
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029;
}

QString EscapeControls(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        if (!IsControlCharacter(c) || c == QLatin1Char('\t'))
            result += c;
        else if (c == QLatin1Char('\r'))
            result += QLatin1String("\\r");
        else if (c == QLatin1Char('\n'))
            result += QLatin1String("\\n");
        else if (c.unicode() <= 0xFF)
            result += QLatin1String("\\x") +
                      QStringLiteral("%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return result;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace tarvex
