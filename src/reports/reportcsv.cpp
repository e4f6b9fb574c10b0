/*
 * Turns report texts into CSV cells and writes the finished lines to disk. Field decides on
 * quoting and Neutralised on the apostrophe; TextField runs Neutralised first, so the added
 * apostrophe sits inside any quotes. MessageLine and TextLine build their cells from these
 * helpers, and AppendQuoted appends quoted text straight into the line being built.
 */
#include "reports/reportcsv.h"

#include "core/datetime.h"
#include "core/exceptions.h"
#include "intake/message.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace tarvex {

namespace {

// The quotes are doubled on a copy, made only when a quote is present: a"b appends "a""b" with its
// outer quotes.
void AppendQuoted(QString& line, const QString& text)
{
    line += QLatin1Char('"');
    if (text.contains(QLatin1Char('"')))
        line += QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\""));
    else
        line += text;
    line += QLatin1Char('"');
}

} // namespace

const QString TReportCsv::NoMessagesText = QStringLiteral("NO MESSAGES FOR THE MONITORED PERIOD");

QString TReportCsv::Delimiter(const QString& chosen)
{
    return chosen.isEmpty() ? QStringLiteral(",") : chosen;
}

QString TReportCsv::Quoted(const QString& text)
{
    QString quoted;
    quoted.reserve(text.size() + 2);
    AppendQuoted(quoted, text);
    return quoted;
}

QString TReportCsv::Field(const QString& text, const QString& delimiter)
{
    // Each character is looked for in the whole delimiter. So with a two-character delimiter such
    // as "; ", a text holding only a space is quoted too.
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n') ||
            delimiter.contains(c))
            return Quoted(text);
    }
    return text;
}

QString TReportCsv::Neutralised(const QString& text)
{
    // front() below needs at least one character, so an empty text returns first.
    if (text.isEmpty())
        return text;
    // Only the first character counts: "-5 dB" becomes "'-5 dB", while "a-5" is left as it is.
    switch (text.front().unicode()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return QLatin1Char('\'') + text;
    default:
        return text;
    }
}

QString TReportCsv::TextField(const QString& text, const QString& delimiter)
{
    return Field(Neutralised(text), delimiter);
}

QString TReportCsv::TextLine(const QString& text, const QString& delimiter)
{
    const QString rowBreak = QStringLiteral("\r\n");
    // Only CR LF splits rows; a lone line feed stays in its row, where Field then quotes that row.
    // With a comma, Name CR LF A,B gives Name, CR LF and "A,B".
    QStringList rows = text.split(rowBreak);
    for (QString& row : rows)
        row = TextField(row, delimiter);
    return rows.join(rowBreak);
}

QString TReportCsv::ColumnLine(const QString& delimiter)
{
    return QStringList{QStringLiteral("Channel No"), QStringLiteral("Capcode"),
                       QStringLiteral("Level"),      QStringLiteral("Baud Rate"),
                       QStringLiteral("Protocol"),   QStringLiteral("Time Received"),
                       QStringLiteral("Message")}
        .join(delimiter);
}

QString TReportCsv::MessageLine(const TVelMessage& message, const QString& delimiter)
{
    // One text grown in place: a report builds a line for every message it keeps.
    const QString& d = delimiter;
    const QString time = VelDateTimeText(message.TimeReceived);
    QString line;
    line.reserve(40 + 6 * d.size() + message.Protocol.size() + time.size() +
                 message.MsgText.size() + 8);
    // Numbers are quoted too when the delimiter is a digit or a minus sign.
    line += Field(QString::number(message.ChannelNo), d);
    line += d;
    line += Field(QString::number(message.Capcode), d);
    line += d;
    line += TextField(message.LevelText(), d);
    line += d;
    line += Field(QString::number(message.BaudRate), d);
    line += d;
    // Unlike the four number and level cells, these three go through AppendQuoted, so they are
    // quoted even when nothing in them needs it.
    AppendQuoted(line, Neutralised(message.Protocol));
    line += d;
    AppendQuoted(line, Neutralised(time));
    line += d;
    AppendQuoted(line, Neutralised(message.MsgText));
    return line;
}

void TReportCsv::WriteFile(const QString& path, const QStringList& lines)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file, and only commit puts it in place, so a failed write
    // leaves an earlier file at the path untouched.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        for (const QString& line : lines) {
            file.write(line.toUtf8());
            file.write("\r\n", 2);
        }
        if (file.commit())
            return;
    }
    throw EVelException(
        QStringLiteral("Cannot write report file \"%1\": %2").arg(path, file.errorString()));
}

} // namespace tarvex
