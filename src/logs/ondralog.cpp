/*
 * Formats gateway log entries: the caption is guarded so it cannot begin like an entry header, the
 * description is trimmed, and the raw frame under Debug Info goes through ReadableText so control
 * characters show as hex.
 */
#include "logs/ondralog.h"

#include "core/textutils.h"

namespace tarvex {

namespace {
// Handed to GuardHeader with the caption, because every entry itself begins with this text.
const QString kHeader = QStringLiteral("Log Item:");
} // namespace

TOndraLog::TOndraLog() : TCustomLog(QStringLiteral("OndraLog"), QStringLiteral("OndraLog%d.txt")) {}

QString TOndraLog::ReadableText(const QString& extra) {
    if (extra.startsWith(QChar(0x0E))) {
        QString quoted = TrimBlanksLeft(extra);
        quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
        return QLatin1Char('"') + EscapeControls(quoted) + QLatin1Char('"');
    }
    QString result;
    bool inRun = false;
    for (QChar c : extra) {
        if (IsControlCharacter(c)) {
            if (inRun)
                result += QLatin1Char('"');
            inRun = false;
            // A blank goes before a hex code only when the text so far does not already end in
            // one, so adjacent control characters share blanks: 0x01 then 0x02 gives "01 02 ", and
            // a following X adds "\"X\"".
            if (!result.isEmpty() && !result.endsWith(QLatin1Char(' ')))
                result += QLatin1Char(' ');
            result += QStringLiteral("%1 ").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        } else {
            if (!inRun)
                result += QLatin1Char('"');
            inRun = true;
            result += c;
        }
    }
    if (inRun)
        result += QLatin1Char('"');
    return result;
}

QString TOndraLog::FormatEntry(int number, const QString& caption, const QString& text,
                               const QString& extra) const {
    return QStringLiteral("Log Item: %1 (%2)\r\n%3\r\nDescription: %4\r\nDebug Info: %5\r\n\r\n")
        .arg(QString::number(number), EntryTime(),
             GuardHeader(EscapeControls(CapField(caption)), kHeader),
             EscapeControls(TrimBlanks(CapField(text))), ReadableText(CapField(extra)));
}

} // namespace tarvex
