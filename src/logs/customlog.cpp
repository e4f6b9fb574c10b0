/*
 * Implements the rotating log. The subclass formats each entry, which is appended as UTF-8 to the
 * file named by m_fileName. A full file moves the counter to the next number in rotation and
 * empties that file first. The settings are saved after each written or rotating entry. Every path
 * that touches the file or the counters runs under m_lock, and failures are recorded in
 * m_writeError and retried on the next entry rather than thrown. The viewer learns of new entries
 * and new files through posted TLogEvent.
 */
#include "logs/customlog.h"

#include "core/datetime.h"
#include "core/exceptions.h"
#include "core/textutils.h"
#include "store/dataaccess.h"
#include "store/folders.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace tarvex {

namespace {

// The viewer shows the newest part of a file that someone let grow beyond reason.
constexpr qint64 kMaxLoadBytes = 64 * 1024 * 1024;

const QString kCrLf = QStringLiteral("\r\n");

QString Bool(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

TCustomLog::TCustomLog(QString sectionName, QString filePattern)
    : m_sectionName(std::move(sectionName)), m_filePattern(std::move(filePattern))
{
    if (m_sectionName.isEmpty() || m_filePattern.isEmpty())
        throw EVelIncompleteObject(QStringLiteral("Cannot create log object without defaults"));
    std::lock_guard guard(m_lock);
    LoadSettingsLocked();
    QString error;
    // A file that cannot be opened does not stop construction; it is reported, and the next
    // AddEntry tries again.
    if (!EnsureOpen(error))
        ReportFailure(error);
}

TCustomLog::~TCustomLog() = default;

void TCustomLog::LoadSettings()
{
    std::lock_guard guard(m_lock);
    LoadSettingsLocked();
}

void TCustomLog::LoadSettingsLocked()
{
    const QString& s = m_sectionName;
    // Here the limits are taken as read, without the greater-than-zero check that SetMaxFiles and
    // SetMaxItems apply.
    m_maxFiles = TDataAccess::ReadInteger(s, SettingLimits::LogMaxFiles, 10);
    m_maxItems = TDataAccess::ReadInteger(s, SettingLimits::LogMaxItems, 10000);
    // Counters outside their ranges would number files outside the rotation, which are then
    // never reused or removed.
    m_itemsCount = std::max(0, TDataAccess::ReadInteger(s, QStringLiteral("LogItemsCount"), 0));
    m_filesCount = std::max(1, TDataAccess::ReadInteger(s, QStringLiteral("LogFilesCount"), 1));
    m_fileName = TDataAccess::ReadString(s, QStringLiteral("LogFileName"), QString());
    m_logEnabled = TDataAccess::ReadBool(s, QStringLiteral("LogEnabled"), true);
    m_stayOnTop = TDataAccess::ReadBool(s, QStringLiteral("StayOnTop"), false);
    m_debugMode = TDataAccess::ReadBool(s, QStringLiteral("DebugMode"), false);
    m_fillColour = TDataAccess::ReadInteger(s, QStringLiteral("FillColour"), int(0xFF000005));
    m_fontColour = TDataAccess::ReadInteger(s, QStringLiteral("FontColour"), int(0xFF000008));
    m_fontSize = TDataAccess::ReadInteger(s, QStringLiteral("FontSize"), 9);
    m_fontType = TDataAccess::ReadString(s, QStringLiteral("FontType"), QStringLiteral("Tahoma"));
    m_fontStyle = TDataAccess::ReadInteger(s, QStringLiteral("FontStyle"), 0);
    m_selColour = TDataAccess::ReadInteger(s, QStringLiteral("SelColour"), 0);
    // With no saved name, the first file of the rotation is used, for example EmailLog1.txt for
    // pattern EmailLog%d.txt.
    if (m_fileName.isEmpty())
        m_fileName = NumberedFileName(1);
}

void TCustomLog::SaveSettings()
{
    std::lock_guard guard(m_lock);
    SaveSettingsLocked();
}

void TCustomLog::SaveSettingsLocked()
{
    // The section is written from SettingsValues, the virtual list that subclasses extend, as the
    // alarm log does with FmtStr.
    TDataAccess::WriteSection(m_sectionName, SettingsValues());
}

TKeyValues TCustomLog::SettingsValues() const
{
    return {
        {QStringLiteral("LogItemsCount"), QString::number(m_itemsCount)},
        {QStringLiteral("LogFilesCount"), QString::number(m_filesCount)},
        {QStringLiteral("LogFileName"), m_fileName},
        {QStringLiteral("MaxFiles"), QString::number(m_maxFiles)},
        {QStringLiteral("MaxItems"), QString::number(m_maxItems)},
        {QStringLiteral("StayOnTop"), Bool(m_stayOnTop)},
        {QStringLiteral("DebugMode"), Bool(m_debugMode)},
        {QStringLiteral("LogEnabled"), Bool(m_logEnabled)},
        {QStringLiteral("FillColour"), QString::number(m_fillColour)},
        {QStringLiteral("FontColour"), QString::number(m_fontColour)},
        {QStringLiteral("FontSize"), QString::number(m_fontSize)},
        {QStringLiteral("FontType"), m_fontType},
        {QStringLiteral("FontStyle"), QString::number(m_fontStyle)},
        {QStringLiteral("SelColour"), QString::number(m_selColour)},
    };
}

QString TCustomLog::NumberedFileName(int number) const
{
    // Every "%d" is replaced: number 3 with EmailLog%d.txt gives EmailLog3.txt inside the Logs
    // folder.
    return AppFolder(QStringLiteral("Logs")) +
           QString(m_filePattern).replace(QLatin1String("%d"), QString::number(number));
}

void TCustomLog::AddEntry(const QString& caption, const QString& text, const QString& extra)
{
    std::lock_guard guard(m_lock);
    if (!m_logEnabled)
        return;
    // 64-bit, so that counters near the integer limit cannot overflow.
    const bool rotate = qint64(m_itemsCount) + 1 > qint64(m_maxItems);
    // Rotation comes before formatting, so the entry that overflows a file becomes entry 1 of the
    // next. With MaxItems 10000 and 10000 entries written, entry 10001 opens the next file.
    if (rotate)
        StartNextFile();
    const int number = m_itemsCount + 1;
    const QString entry = FormatEntry(number, caption, text, extra);
    // After a partial write, CR LF is prefixed so the new entry does not continue the broken line.
    const QByteArray bytes = (m_startOnNewLine ? kCrLf + entry : entry).toUtf8();
    const bool written = Write(bytes);
    if (written) {
        // The counter advances only on success, so the number of a failed entry is reused by the
        // next one.
        m_itemsCount = number;
        m_startOnNewLine = false;
    }
    // A rotation is saved even when the write failed, so the new file number and the reset counter
    // persist.
    if (written || rotate)
        SaveSettingsLocked();
    if (written)
        Notify(TLogEvent::NewEntry, entry);
}

void TCustomLog::StartNextFile()
{
    m_itemsCount = 0;
    // The counter wraps to 1 after MaxFiles: with MaxFiles 10 and file 10 current, the next file
    // is 1. The 64-bit comparison cannot overflow.
    m_filesCount = qint64(m_filesCount) + 1 > qint64(m_maxFiles) ? 1 : m_filesCount + 1;
    m_file.close();
    m_fileName = NumberedFileName(m_filesCount);
    // The reused file is removed so the new round does not start among the old entries.
    QFile::remove(m_fileName);
    m_startOnNewLine = false;
    QString error;
    if (EnsureOpen(error))
        m_file.resize(0); // in case the old file could not be removed
    Notify(TLogEvent::NewFile, m_fileName);
}

bool TCustomLog::EnsureOpen(QString& error)
{
    // An open file whose name has gone (folder removed) would swallow entries unseen.
    if (m_file.isOpen() && m_file.fileName() == m_fileName && QFileInfo::exists(m_fileName))
        return true;
    m_file.close();
    QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    m_file.setFileName(m_fileName);
    // Entries name people and places: a new log is private; an existing one keeps its mode.
    if (m_file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered,
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return true;
    error = QStringLiteral("cannot open %1: %2").arg(m_fileName, m_file.errorString());
    return false;
}

bool TCustomLog::Write(const QByteArray& bytes)
{
    QString error;
    if (!EnsureOpen(error)) {
        ReportFailure(error);
        return false;
    }
    // A short write counts as a failure. The file is closed so the next entry reopens it through
    // EnsureOpen.
    if (m_file.write(bytes) != bytes.size()) {
        ReportFailure(QStringLiteral("cannot write %1: %2").arg(m_fileName, m_file.errorString()));
        // Part of the entry may be in the file.
        m_startOnNewLine = true;
        m_file.close();
        return false;
    }
    // The first success after a failure logs the recovery once and clears WriteError.
    if (!m_writeError.isEmpty()) {
        qInfo().noquote() << "Log" << m_sectionName << "is written again to" << m_fileName;
        m_writeError.clear();
    }
    return true;
}

void TCustomLog::ReportFailure(const QString& error)
{
    // Only the first of a run of failures reaches qWarning; later ones just replace the stored
    // reason.
    if (m_writeError.isEmpty())
        qWarning().noquote() << "Log" << m_sectionName << error
                             << "(reported once; later entries keep trying)";
    m_writeError = error;
}

void TCustomLog::Notify(int flag, const QString& text)
{
    // The QPointer turns null when the viewer is destroyed. postEvent hands the event to Qt, which
    // delivers it on the viewer's thread and deletes it afterwards.
    if (m_viewer)
        QCoreApplication::postEvent(m_viewer, new TLogEvent(flag, text));
}

void TCustomLog::SetViewer(QObject* viewer)
{
    std::lock_guard guard(m_lock);
    m_viewer = viewer;
}

void TCustomLog::LoadIntoLines(QStringList& lines) const
{
    lines.clear();
    QByteArray data;
    {
        // The lock keeps AddEntry from writing or rotating while the file is read; the split
        // happens after it is released.
        std::lock_guard guard(m_lock);
        QFile file(m_fileName);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const qint64 size = file.size();
        if (size > kMaxLoadBytes)
            file.seek(size - kMaxLoadBytes);
        data = file.read(kMaxLoadBytes);
        if (size > kMaxLoadBytes) {
            const qsizetype lineStart = data.indexOf('\n');
            data.remove(0, lineStart + 1);
        }
    }
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    lines = QString::fromUtf8(data).split(lineBreak);
    // A final line break leaves an empty last item, which is dropped: "a\r\nb\r\n" gives "a" and
    // "b".
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
}

QString TCustomLog::WriteError() const
{
    std::lock_guard guard(m_lock);
    return m_writeError;
}

QString TCustomLog::EntryTime()
{
    return VelDateTimeText(VelNow());
}

QString TCustomLog::CapField(const QString& text)
{
    if (text.size() <= kMaxFieldLength)
        return text;
    qsizetype cut = kMaxFieldLength;
    // Cutting inside a surrogate pair would leave half a character, so the cut moves back one. A
    // 10000-unit text with a high surrogate at index 8191 keeps 8191 units and reports 1809 more.
    if (text[cut - 1].isHighSurrogate())
        --cut;
    return text.left(cut) + QStringLiteral(" [... %1 more characters]").arg(text.size() - cut);
}

QString TCustomLog::TrimBlanksLeft(const QString& text)
{
    qsizetype start = 0;
    // Every code unit at or below 32 counts as blank, controls and space alike; other Unicode
    // spaces stay.
    while (start < text.size() && text[start].unicode() <= 32)
        ++start;
    return text.mid(start);
}

QString TCustomLog::TrimBlanks(const QString& text)
{
    const QString left = TrimBlanksLeft(text);
    qsizetype end = left.size();
    while (end > 0 && left[end - 1].unicode() <= 32)
        --end;
    return left.left(end);
}

QString TCustomLog::GuardHeader(const QString& line, const QString& header)
{
    return line.startsWith(header) ? QLatin1Char(' ') + line : line;
}

QString TCustomLog::SafeLines(const QString& text, const QString& header)
{
    // U+2028 and U+2029 count as breaks. CR LF is tried first, so it yields one break rather than
    // an empty line.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\r\n\u2028\u2029]"));
    QStringList lines = text.split(lineBreak);
    for (QString& line : lines)
        line = GuardHeader(EscapeControls(line), header);
    return lines.join(kCrLf);
}

void TCustomLog::SetMaxFiles(int value)
{
    if (value > 0)
        SetLocked(m_maxFiles, value);
}

void TCustomLog::SetMaxItems(int value)
{
    if (value > 0)
        SetLocked(m_maxItems, value);
}

} // namespace tarvex
