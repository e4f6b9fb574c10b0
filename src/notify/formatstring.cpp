/*
 * Expands notification templates: tag names in angle brackets are replaced by values from a tag
 * source, the result is split into lines, and the lines can be joined again with CR LF.
 * TMessageTags answers tags from a message's field table. Expand and ExpandToText run the
 * expansion and then SplitLines, and ExpandToText adds JoinLines on top.
 */
#include "notify/formatstring.h"

#include "core/textutils.h"
#include "intake/message.h"

namespace tarvex {

QString TMessageTags::TagValue(const QString& name, bool& known) const
{
    known = false;
    // Linear scan over the field table; the value is fetched under the table's own spelling, so
    // "channel no" reads the same field as "Channel No".
    for (const QString& field : TVelMessage::FieldNameList()) {
        if (SameTextAscii(field, name)) {
            known = true;
            return m_message.FieldValue(field);
        }
    }
    return QString();
}

QStringList TMessageTags::TagNames() const
{
    return TVelMessage::FieldNameList();
}

// Replaces every tag of the format by its value; one pass, left to right.
static QString ExpandTags(const QString& format, const TTagSource& source)
{
    QString out;
    out.reserve(format.size());
    const qsizetype size = format.size();
    qsizetype pos = 0;
    qsizetype close = 0; // the first ">" at or after pos, kept so that a run of "<" scans once
    while (pos < size) {
        const qsizetype open = format.indexOf(QLatin1Char('<'), pos);
        if (open < 0) {
            out += QStringView(format).mid(pos);
            break;
        }
        out += QStringView(format).mid(pos, open - pos);
        pos = open + 1;
        // Searches again only when the cached ">" lies before the new position. Once no ">" is
        // left, close stays -1 and every later "<" is dropped without a search. For "a<b": open is
        // 1, pos becomes 2, close is -1, so the "<" goes and the output is "ab".
        if (close >= 0 && close < pos)
            close = format.indexOf(QLatin1Char('>'), pos);
        // For "<<x>" the name is "<x", everything between the first "<" and the ">", and it reads
        // as an unknown tag.
        if (close > pos) {
            bool known = false;
            out += source.TagValue(format.mid(pos, close - pos), known);
            pos = close + 1;
        }
        // Otherwise the lone "<" is dropped and scanning goes on right after it.
    }
    return out;
}

void SplitLines(const QString& text, QStringList& lines)
{
    lines.clear();
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << text.mid(start, i - start);
        // CR LF counts as one break, so "a\r\n\nb" gives "a", "", "b".
        if (c == QLatin1Char('\r') && i + 1 < size && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // Text after the last break becomes the last line; empty text gives no lines.
    if (start < size)
        lines << text.mid(start);
}

void Expand(const QString& format, const TTagSource& source, QStringList& lines)
{
    SplitLines(ExpandTags(format, source), lines);
}

void Expand(const QString& format, const TVelMessage& message, QStringList& lines)
{
    Expand(format, TMessageTags(message), lines);
}

QString ExpandToText(const QString& format, const TTagSource& source)
{
    QStringList lines;
    Expand(format, source, lines);
    return JoinLines(lines);
}

QString JoinLines(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

QString ExpandToText(const QString& format, const TVelMessage& message)
{
    return ExpandToText(format, TMessageTags(message));
}

QString TagText(const QString& name)
{
    return QLatin1Char('<') + name + QLatin1Char('>');
}

} // namespace tarvex
