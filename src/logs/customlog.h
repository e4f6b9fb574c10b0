#pragma once
// A rotating text log: entries are appended to a numbered set of files in the Logs folder that
// are reused in rotation (MaxItems entries per file, MaxFiles files). Each kind of log adds its
// settings section, file name pattern and entry format. The system object owns the logs.
//
// Entries come from outside (gateway frames, pager texts), so every free text is capped at
// kMaxFieldLength characters and its control characters are escaped: an entry can neither add
// line breaks of its own nor start a line that looks like another entry's header.
//
// A write that fails (disk full, folder gone) never reaches the caller: it is reported once
// with qWarning, WriteError() tells why, and every later entry tries again (recreating the
// folder and file when they have gone).

#include "store/settingsfile.h"

#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <mutex>

namespace tarvex {

// Posted to a log's viewer: Flag 0 with a new entry's text, Flag 1 with a new file's path.
class TLogEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = QEvent::Type(0x8169);
    static constexpr int NewEntry = 0;
    static constexpr int NewFile = 1;

    TLogEvent(int flag, QString text) : QEvent(kType), Flag(flag), Text(std::move(text)) {}

    const int Flag;
    const QString Text;
};

class TCustomLog {
public:
    // Longest free text (caption, text, extra) of an entry; the rest is cut off and counted.
    static constexpr int kMaxFieldLength = 8192;

    virtual ~TCustomLog();
    TCustomLog(const TCustomLog&) = delete;
    TCustomLog& operator=(const TCustomLog&) = delete;

    // Writes one entry when LogEnabled is set; any thread may call it. Counting, rotation and
    // writing happen under one lock, and the settings are saved after every entry.
    void AddEntry(const QString& caption, const QString& text, const QString& extra);

    // Re-reads the section (the next entry reopens the file when LogFileName changed).
    virtual void LoadSettings();
    virtual void SaveSettings();

    // The whole current file, one item per line (the newest 64 MiB of a larger file).
    void LoadIntoLines(QStringList& lines) const;

    // The viewer receives TLogEvent on its own thread. It must unregister (nullptr) before it
    // is destroyed; the lock makes that wait for a post in progress.
    void SetViewer(QObject* viewer);

    // The name shown in the viewer's title ("Ondra Log").
    virtual QString TitleName() const = 0;

    // Empty while writing works; otherwise why the last entry could not be written. Never
    // carries entry text.
    QString WriteError() const;

    const QString& SectionName() const { return m_sectionName; }
    const QString& FilePattern() const { return m_filePattern; }

    int MaxFiles() const { return Locked(m_maxFiles); }
    int MaxItems() const { return Locked(m_maxItems); }
    // Only values greater than 0 are taken.
    void SetMaxFiles(int value);
    void SetMaxItems(int value);
    int LogItemsCount() const { return Locked(m_itemsCount); }
    int LogFilesCount() const { return Locked(m_filesCount); }
    QString LogFileName() const { return Locked(m_fileName); }

    // Display and switch settings; setters do not save (SaveSettings does).
    bool LogEnabled() const { return Locked(m_logEnabled); }
    void SetLogEnabled(bool value) { SetLocked(m_logEnabled, value); }
    bool StayOnTop() const { return Locked(m_stayOnTop); }
    void SetStayOnTop(bool value) { SetLocked(m_stayOnTop, value); }
    bool DebugMode() const { return Locked(m_debugMode); }
    void SetDebugMode(bool value) { SetLocked(m_debugMode, value); }
    int FillColour() const { return Locked(m_fillColour); }
    void SetFillColour(int value) { SetLocked(m_fillColour, value); }
    int FontColour() const { return Locked(m_fontColour); }
    void SetFontColour(int value) { SetLocked(m_fontColour, value); }
    int FontSize() const { return Locked(m_fontSize); }
    void SetFontSize(int value) { SetLocked(m_fontSize, value); }
    QString FontType() const { return Locked(m_fontType); }
    void SetFontType(const QString& value) { SetLocked(m_fontType, value); }
    // Bits: 1 bold, 2 italic, 4 underline, 8 strike-out.
    int FontStyle() const { return Locked(m_fontStyle); }
    void SetFontStyle(int value) { SetLocked(m_fontStyle, value); }
    int SelColour() const { return Locked(m_selColour); }
    void SetSelColour(int value) { SetLocked(m_selColour, value); }

protected:
    // Raises EVelIncompleteObject when either is empty; the pattern holds one "%d". Loads the
    // section and opens (or creates) the current file.
    TCustomLog(QString sectionName, QString filePattern);

    // The entry as written, for entry number `number` of the current file; called under the
    // lock.
    virtual QString FormatEntry(int number, const QString& caption, const QString& text,
                                const QString& extra) const = 0;
    // The keys SaveSettings writes, in order; called under the lock.
    virtual TKeyValues SettingsValues() const;

    // The current date and time in the locale's short date and long time.
    static QString EntryTime();
    // The text capped at kMaxFieldLength.
    static QString CapField(const QString& text);
    // Without characters up to blank at both ends.
    static QString TrimBlanks(const QString& text);
    static QString TrimBlanksLeft(const QString& text);
    // A line of free text that would begin like an entry header gets a leading blank.
    static QString GuardHeader(const QString& line, const QString& header);
    // Free text kept on several lines: every kind of line break becomes CR LF, other control
    // characters are escaped, and no line may begin like an entry header.
    static QString SafeLines(const QString& text, const QString& header);

    template <typename T> T Locked(const T& member) const {
        std::lock_guard guard(m_lock);
        return member;
    }
    template <typename T> void SetLocked(T& member, const T& value) {
        std::lock_guard guard(m_lock);
        member = value;
    }

    // Guards every field below, and the subclasses' own settings.
    mutable std::mutex m_lock;

private:
    void LoadSettingsLocked();
    void SaveSettingsLocked();
    QString NumberedFileName(int number) const;
    void StartNextFile();
    bool EnsureOpen(QString& error);
    bool Write(const QByteArray& bytes);
    void ReportFailure(const QString& error);
    void Notify(int flag, const QString& text);

    const QString m_sectionName;
    const QString m_filePattern;

    int m_maxFiles = 10;
    int m_maxItems = 10000;
    int m_itemsCount = 0;
    int m_filesCount = 1;
    QString m_fileName;
    bool m_logEnabled = true;
    bool m_stayOnTop = false;
    bool m_debugMode = false;
    int m_fillColour = int(0xFF000005);
    int m_fontColour = int(0xFF000008);
    int m_fontSize = 9;
    QString m_fontType = QStringLiteral("Tahoma");
    int m_fontStyle = 0;
    int m_selColour = 0;

    QFile m_file;
    // A write failed part-way: the next entry starts on a fresh line.
    bool m_startOnNewLine = false;
    QString m_writeError;
    QPointer<QObject> m_viewer;
};

} // namespace tarvex
