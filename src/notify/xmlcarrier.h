#pragma once
// Reads and writes the carriers file (XML, root "carriers", one "carrier" element each) and
// keeps the settings check log, which holds the outcome of the last check. Made for one load
// or save.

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

    static QString CheckLogPath();
    // Overwrites the check log with the text, CR LF twice and the date and time.
    static void WriteCheckLog(const QString& text);

private:
    void Fail(const QString& text);

    QString m_path;
    QString m_lastError;
};

} // namespace tarvex
