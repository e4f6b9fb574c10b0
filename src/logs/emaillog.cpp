/*
 * Writes AddFailure's four fields as one labelled four-line text per entry in the EmailLog%d.txt
 * files. Each entry ends with a blank line.
 */
#include "logs/emaillog.h"

#include "core/textutils.h"

namespace tarvex {

namespace {
const QString kHeader = QStringLiteral("Email No:");
} // namespace

TEmailLog::TEmailLog() : TCustomLog(QStringLiteral("EmailLog"), QStringLiteral("EmailLog%d.txt")) {}

void TEmailLog::AddFailure(const QString& recipients, const QString& subject, const QString& answer,
                           const QString& retry)
{
    // Each field stays on its own line, whatever it holds.
    const auto field = [](const QString& text) { return EscapeControls(TrimBlanks(text)); };
    // The labels are placed after the fields are escaped, so their own CR LF survive while a field
    // cannot add a line.
    AddEntry(QString(),
             QStringLiteral("To: %1\r\nSubject: %2\r\nServer: %3\r\nRetry: %4")
                 .arg(field(recipients), field(subject), field(answer), field(retry)),
             QString());
}

QString TEmailLog::FormatEntry(int number, const QString&, const QString& text,
                               const QString&) const
{
    // The trailing CR LF leaves a blank line between entries. SafeLines prefixes a blank to any
    // text line beginning "Email No:".
    return QStringLiteral("Email No: %1 (%2)\r\n%3\r\n\r\n")
        .arg(QString::number(number), EntryTime(), SafeLines(CapField(text), kHeader));
}

} // namespace tarvex
