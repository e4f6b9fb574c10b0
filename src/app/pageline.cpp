/*
 * Builds the single printed line for a page: the local receive time, the kind, the channel, the
 * padded capcode, the level and the protocol, then an optional filter name and repeat count, and
 * last the text. Every field that comes from the air or from a filter name goes through control
 * escaping.
 */
#include "app/pageline.h"

#include "core/datetime.h"
#include "core/textutils.h"
#include "intake/message.h"

namespace tarvex {

QString Printable(const QString& text)
{
    return EscapeControls(text);
}

QString PageLine(const TVelMessage& message, const QString& kind, const QString& filterName)
{
    const QString time =
        ToQDateTime(message.TimeReceived).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The widths keep the columns aligned: the capcode is right-aligned in 8 characters, and the
    // level and protocol are left-aligned (a negative width) in 3 and 6. A longer value is never
    // cut and simply pushes the rest along.
    QString line = QStringLiteral("%1  %2 ch%3  %4  %5  %6")
                       .arg(time, kind)
                       .arg(message.ChannelNo)
                       .arg(message.Capcode, 8)
                       .arg(Printable(message.LevelText()), -3)
                       .arg(Printable(message.Protocol), -6);
    if (!filterName.isEmpty())
        line += QStringLiteral("  [%1]").arg(Printable(filterName));
    if (message.Repeats > 1)
        line += QStringLiteral("  x%1").arg(message.Repeats);
    // One page, one line: line breaks in a text are shown as spaces.
    QString text = message.MsgText;
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line + QStringLiteral("  ") + Printable(text);
}

} // namespace tarvex
