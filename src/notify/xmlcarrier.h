#pragma once
// Reads and writes the carriers file (XML, root "carriers", one "carrier" element each,
// bounded in size and depth) and keeps the settings check log, which holds the outcome of the last
// check. Made for one load or save.

#include <QString>

namespace tarvex {

class TOndraCarriers;

class TXmlCarrier {
public:
    // Writes the "settings are correct" entry for the path at once.
    explicit TXmlCarrier(QString path);

    // Errors end in the check log, never in the caller.
    void Save(const TOndraCarriers& carriers);
    void Load(TOndraCarriers& carriers);

    const QString& FilePath() const { return m_path; }
    const QString& LastError() const { return m_lastError; }

    // A carrier list arrives in one frame of at most 32 KB: a file beyond these bounds is
    // refused as corrupted before it costs time or memory.
    static constexpr qint64 MaxFileBytes = 4LL * 1024 * 1024;
    static constexpr int MaxDepth = 8;

    // The file's text values: a backslash doubled, CR LF as a backslash and "n", and every
    // character an XML document cannot hold as a backslash, "u" and four hex digits; read
    // back exactly. A lone backslash of an older file reads as itself.
    static QString EscapeText(const QString& text);
    static QString UnescapeText(const QString& text);

    static QString CheckLogPath();
    // Overwrites the check log with the text, CR LF twice and the date and time.
    static void WriteCheckLog(const QString& text);

private:
    void Fail(const QString& text);

    QString m_path;
    QString m_lastError;
};

} // namespace tarvex
