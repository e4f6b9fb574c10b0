/*
 * Generates demo pages without a receiver. TDemoText reads the demo file in groups of lines, and
 * TDemoMsg keeps the settings in the settings store and drives Run. Each pass of Run picks a
 * channel code, a capcode and a level, hands them and the text to the callback, then waits out the
 * message delay or until Stop. Stop raises m_stop under m_stopLock and wakes that wait; Run clears
 * m_stop as it ends. The settings are atomics, so the user-interface thread can change them while
 * Run reads them page by page.
 */
#include "intake/demomsg.h"

#include "core/messageboxes.h"
#include "store/dataaccess.h"
#include "store/folders.h"

#include <QFile>
#include <QFileInfo>
#include <chrono>

namespace tarvex {

namespace {

const QString kSection = QStringLiteral("DemoMsg");
const QString kFiles = QStringLiteral("Files");

QString DefaultDemoFile()
{
    return THomeFolder::Path() + QStringLiteral("/Messages.txt");
}

// Trims blanks and control characters at both ends.
QString TrimText(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    // Any code point up to 32 counts as blank, so tabs, CR and LF are trimmed along with spaces.
    while (start < end && text[start].unicode() <= ' ')
        ++start;
    while (end > start && text[end - 1].unicode() <= ' ')
        --end;
    return text.mid(start, end - start);
}

// Channel code 129 gives protocol "2", 130 gives "4", and every other code gives "1".
const char* ProtocolIdText(int channelCode)
{
    switch (channelCode) {
    case 129:
        return "2";
    case 130:
        return "4";
    default:
        return "1";
    }
}

} // namespace

// LoadSettings ends in SetDemoFile, so a missing demo file shows its error box during construction
// and leaves m_demoFile empty.
TDemoMsg::TDemoMsg() : m_random(std::random_device{}())
{
    LoadSettings();
}

void TDemoMsg::LoadSettings()
{
    namespace limits = SettingLimits;
    m_msgTimeDelay = TDataAccess::ReadInteger(kSection, limits::MsgTimeDelay, 500);
    m_capsFrom = TDataAccess::ReadInteger(kSection, limits::CapsFrom, 1000000);
    m_capsTo = TDataAccess::ReadInteger(kSection, limits::CapsTo, 3000000);
    m_alarmCap = TDataAccess::ReadInteger(kSection, limits::AlarmCap, 1234567);
    m_alarmInterval = TDataAccess::ReadInteger(kSection, limits::AlarmInterval, 120);
    m_randomChannel = TDataAccess::ReadBool(kSection, QStringLiteral("RandomChannel"), true);
    m_doSaveDemo = TDataAccess::ReadBool(kSection, QStringLiteral("DoSaveDemo"), false);
    m_msgLength = TDataAccess::ReadInteger(kSection, limits::MsgLength, 1);
    // When the file is missing, the name stays empty; TDemoText then opens nothing and Run returns
    // false without any page.
    SetDemoFile(TDataAccess::ReadString(kFiles, QStringLiteral("DemoFile"), DefaultDemoFile()));
}

void TDemoMsg::SaveSettings() const
{
    TDataAccess::WriteString(kFiles, QStringLiteral("DemoFile"), DemoFile());
    // The demo file goes to the "Files" section and the rest to "DemoMsg", with the booleans
    // written as "1" or "0".
    TDataAccess::WriteSection(kSection,
                              {{QStringLiteral("CapsFrom"), QString::number(m_capsFrom)},
                               {QStringLiteral("CapsTo"), QString::number(m_capsTo)},
                               {QStringLiteral("AlarmCap"), QString::number(m_alarmCap)},
                               {QStringLiteral("AlarmInterval"), QString::number(m_alarmInterval)},
                               {QStringLiteral("MsgTimeDelay"), QString::number(m_msgTimeDelay)},
                               {QStringLiteral("MsgLength"), QString::number(m_msgLength.load())},
                               {QStringLiteral("RandomChannel"), m_randomChannel ? "1" : "0"},
                               {QStringLiteral("DoSaveDemo"), m_doSaveDemo ? "1" : "0"}});
}

bool TDemoMsg::SetDemoFile(const QString& path)
{
    // The check and its message box happen outside m_fileLock; only the assignment holds the lock.
    if (!QFileInfo(path).isFile()) {
        MessageBoxes().Error(QStringLiteral("Demo File \"%1\" not found.%2Go to \"Settings|Set "
                                            "Demo\" and set another Demo File")
                                 .arg(path, QStringLiteral("\r\n")));
        return false;
    }
    std::lock_guard guard(m_fileLock);
    m_demoFile = path;
    return true;
}

QString TDemoMsg::DemoFile() const
{
    std::lock_guard guard(m_fileLock);
    return m_demoFile;
}

bool TDemoMsg::SetCapsRange(int from, int to)
{
    // The checks run in order and only the first failure is shown. For example, from 0 and to 0
    // reports the start, while 5 and 5 reports that the end must exceed the start.
    QString problem;
    if (from <= 0)
        problem = QStringLiteral("Start of the range must be greater than \"0\".");
    else if (to < 1)
        problem = QStringLiteral("End of the range must be greater than \"0\".");
    else if (from >= to)
        problem = QStringLiteral("End of the range must be greater than start of the range");
    if (!problem.isEmpty()) {
        MessageBoxes().Warning(problem);
        return false;
    }
    m_capsFrom = from;
    m_capsTo = to;
    return true;
}

void TDemoMsg::SetMsgLength(int lines)
{
    // A Run already going keeps the length its TDemoText was built with; a new length takes effect
    // at the next Run.
    m_msgLength = std::clamp(lines, SettingLimits::MsgLength.Min, SettingLimits::MsgLength.Max);
}

TDemoText::TDemoText(const QString& path, int msgLength)
    : m_file(path),
      m_msgLength(std::clamp(msgLength, SettingLimits::MsgLength.Min, SettingLimits::MsgLength.Max))
{
    // An empty path leaves the file closed, so Next fails at once.
    if (!path.isEmpty())
        m_file.open(QIODevice::ReadOnly);
}

bool TDemoText::Next(QString& text)
{
    if (!m_file.isOpen())
        return false;
    // One pass over the whole file without a line: nothing to replay.
    bool rewound = false;
    QStringList group;
    QByteArray line;
    bool cut = false;
    for (;;) {
        if (!ReadBoundedLine(m_file, MaxLineBytes, line, cut)) {
            if (!group.isEmpty())
                break; // the last, shorter group of the file
            if (rewound || !m_file.seek(0))
                return false;
            rewound = true;
            continue;
        }
        // Empty lines are skipped and don't count toward the group.
        if (line.isEmpty())
            continue;
        group << QString::fromUtf8(line);
        if (group.size() == m_msgLength)
            break;
    }
    // Only the ends of the joined text are trimmed; blanks inside the lines stay.
    text = TrimText(group.join(QLatin1Char(' ')));
    return true;
}

int TDemoMsg::NextChannelCode()
{
    if (m_randomChannel) {
        m_lastChannelCode = std::uniform_int_distribution<int>(128, 131)(m_random);
    } else {
        // In turn, the codes run 128, 129, 130, 131, 128 and so on; the starting value 127 makes
        // the first code 128.
        m_lastChannelCode =
            m_lastChannelCode >= 131 || m_lastChannelCode < 128 ? 128 : m_lastChannelCode + 1;
    }
    return m_lastChannelCode;
}

bool TDemoMsg::Run(const TCallback& callback)
{
    m_random.seed(
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    // Read page by page, never whole: the file may be of any size.
    TDemoText source(DemoFile(), m_msgLength);
    // Clearing m_stop on every exit lets the next Run start, instead of being ended by the Stop
    // that ended this one.
    const auto finish = [this] {
        std::lock_guard guard(m_stopLock);
        m_stop = false;
    };
    QString text;
    // The first text is read before the loop, so a file without lines returns false and the
    // callback is never called.
    if (!source.Next(text)) {
        finish();
        return false;
    }
    TDateTime lastAlarm = VelNow();
    for (;;) {
        {
            std::lock_guard guard(m_stopLock);
            if (m_stop)
                break;
        }
        const int channelCode = NextChannelCode();
        int capcode = 0;
        // Each setting is read once into a local, so one page uses consistent values even when the
        // user-interface thread changes them meanwhile.
        const int alarmInterval = m_alarmInterval;
        const TDateTime now = VelNow();
        // The time difference times 86400 is compared with the interval in seconds. With 120, the
        // alarm capcode is sent on the first page at least 120 s after Run began or after the last
        // alarm page. An interval of 0 or less never sends it.
        if (alarmInterval > 0 && (now - lastAlarm) * 86400.0 >= alarmInterval) {
            lastAlarm = now;
            capcode = m_alarmCap;
        } else {
            const int from = m_capsFrom;
            const int to = m_capsTo;
            // The capcode is drawn from from..to-1, so 1000000 and 3000000 give at most 2999999.
            // When to is not above from, from itself is used.
            capcode = to > from ? std::uniform_int_distribution<int>(from, to - 1)(m_random) : from;
        }
        const QString protocolId = QString::fromLatin1(ProtocolIdText(channelCode));
        // Only protocol "1" (codes 128 and 131) gets a random level 0..3; the others get -1.
        const int level = protocolId.startsWith(QLatin1Char('1'))
                              ? std::uniform_int_distribution<int>(0, 3)(m_random)
                              : -1;
        callback(channelCode, capcode, level, m_baudRate, QStringLiteral("Demo"), protocolId, text);
        if (!source.Next(text))
            break; // the file has gone or lost its lines meanwhile

        std::unique_lock lock(m_stopLock);
        // A negative delay waits 0 ms. The predicate ends the wait early on Stop and rides out
        // spurious wakeups; the check at the top of the loop then breaks.
        m_stopSignal.wait_for(lock, std::chrono::milliseconds(std::max(0, m_msgTimeDelay.load())),
                              [this] { return m_stop; });
    }
    finish();
    return true;
}

void TDemoMsg::Stop()
{
    {
        std::lock_guard guard(m_stopLock);
        m_stop = true;
    }
    // The flag is set under the lock and the waiter is notified after the lock is released.
    m_stopSignal.notify_all();
}

} // namespace tarvex
