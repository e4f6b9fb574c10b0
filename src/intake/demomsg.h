#pragma once
// The demo generator: replays the lines of a text file as pages with random capcodes, on the
// channels in turn or at random, with a periodic page for the "alarm" capcode, so the whole
// pipeline runs without a receiver. Runs on the device thread; settings belong to the
// user-interface thread and are read per page.

#include "core/datetime.h"
#include "intake/pagecut.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>

namespace tarvex {

// The page texts of a demo file, read page by page: MsgLength non-empty lines joined with
// spaces, from the start again after the end. Each line is read with a bound (what is longer
// is dropped); the intake then cuts the joined text to the page bound.
class TDemoText {
public:
    // Four bytes per character at most in UTF-8, and a margin for the cut mark.
    static constexpr qint64 MaxLineBytes = 4 * qint64(MaxPageLength) + 64;

    TDemoText(const QString& path, int msgLength);
    // The next page text; false when the file cannot be read or holds no line.
    bool Next(QString& text);

private:
    QFile m_file;
    int m_msgLength;
};

class TDemoMsg {
public:
    // channel code, capcode, level, baud rate, capcode id, protocol id text, message text
    using TCallback =
        std::function<void(int, int, int, int, const QString&, const QString&, const QString&)>;

    TDemoMsg();

    void LoadSettings();
    void SaveSettings() const;

    // Shows an error and keeps the old file when there is no file at the path.
    bool SetDemoFile(const QString& path);
    // Checks the range; shows the first problem in the warning box and keeps the old range.
    bool SetCapsRange(int from, int to);
    void SetMsgLength(int lines);
    void SetMsgTimeDelay(int ms) { m_msgTimeDelay = ms; }
    void SetAlarmCap(int capcode) { m_alarmCap = capcode; }
    void SetAlarmInterval(int seconds) { m_alarmInterval = seconds; }
    void SetRandomChannel(bool random) { m_randomChannel = random; }
    void SetDoSaveDemo(bool save) { m_doSaveDemo = save; }
    void SetBaudRate(int baud) { m_baudRate = baud; }

    QString DemoFile() const;
    int CapsFrom() const { return m_capsFrom; }
    int CapsTo() const { return m_capsTo; }
    int MsgLength() const { return m_msgLength.load(); }
    int MsgTimeDelay() const { return m_msgTimeDelay; }
    int AlarmCap() const { return m_alarmCap; }
    int AlarmInterval() const { return m_alarmInterval; }
    bool RandomChannel() const { return m_randomChannel; }
    bool DoSaveDemo() const { return m_doSaveDemo; }

    // Generates until Stop; false when the file gave no lines (nothing is generated).
    bool Run(const TCallback& callback);
    // Ends the current Run after its current pause (which it cuts short).
    void Stop();

private:
    int NextChannelCode();

    mutable std::mutex m_fileLock; // the file name is set on the user-interface thread
    QString m_demoFile;
    std::atomic<int> m_msgTimeDelay{500};
    std::atomic<int> m_capsFrom{1000000};
    std::atomic<int> m_capsTo{3000000};
    std::atomic<int> m_alarmCap{1234567};
    std::atomic<int> m_alarmInterval{120};
    std::atomic<bool> m_randomChannel{true};
    std::atomic<bool> m_doSaveDemo{false};
    std::atomic<int> m_baudRate{57600};
    std::atomic<int> m_msgLength{1};
    int m_lastChannelCode = 127;
    std::mt19937 m_random;

    std::mutex m_stopLock;
    std::condition_variable m_stopSignal;
    bool m_stop = false;
};

} // namespace tarvex
