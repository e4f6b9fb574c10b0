#pragma once
// The CSV text of report results: the column line and one line per message. Every field that
// could hold the delimiter, a double quote or a line break is quoted, so that no text breaks
// the file's rows whatever delimiter the user chose.

#include <QString>
#include <QStringList>

namespace tarvex {

class TVelMessage;

class TReportCsv {
public:
    // "NO MESSAGES FOR THE MONITORED PERIOD"
    static const QString NoMessagesText;

    // The delimiter to write with: the chosen one, or a comma when the choice gives none.
    static QString Delimiter(const QString& chosen);
    // The text between double quotes, every double quote inside doubled.
    static QString Quoted(const QString& text);
    // The text as it is, or quoted when it holds a character of the delimiter, a double
    // quote, a carriage return or a line feed.
    static QString Field(const QString& text, const QString& delimiter);
    // A spreadsheet runs a cell that begins with '=', '+', '-' or '@' as a formula (and some
    // do after a tab or carriage return): page texts come from the air, so such a text cell
    // gets a leading apostrophe, which spreadsheets show as text. Numbers never pass here.
    static QString Neutralised(const QString& text);
    // A text cell: neutralised, then as Field.
    static QString TextField(const QString& text, const QString& delimiter);
    // A line of free text above the columns (a report's name and criteria, as typed): each
    // of its rows, which CR LF separates, one text cell, so that a delimiter in the text
    // never starts a cell of its own and no cell runs as a formula.
    static QString TextLine(const QString& text, const QString& delimiter);
    // "Channel No", "Capcode", "Level", "Baud Rate", "Protocol", "Time Received", "Message"
    // joined by the delimiter.
    static QString ColumnLine(const QString& delimiter);
    // Channel, capcode, level, baud rate, protocol, reception time and text; the last three
    // always quoted, the texts neutralised.
    static QString MessageLine(const TVelMessage& message, const QString& delimiter);

    // Writes the lines, each ended by CR LF, as UTF-8 through a temporary file (the folder is
    // made when missing). Raises EVelException when the file cannot be written.
    static void WriteFile(const QString& path, const QStringList& lines);
};

} // namespace tarvex
