#pragma once
// A real system object on a fresh database in the test's home folder, with the helpers the
// pipeline tests share: waits that keep the event loop running, a watchdog that turns a hung
// pipeline into a failure, a recorder of what the pipeline posts, and a pseudo-terminal for
// the simulated receiver.

#include "core/messageboxes.h"
#include "filtering/alarm.h"
#include "filtering/alarmclock.h"
#include "filtering/filter.h"
#include "filtering/soundservice.h"
#include "intake/events.h"
#include "store/dataaccess.h"
#include "store/folders.h"
#include "support/pump.h"
#include "support/testdatabase.h"
#include "system/reception.h"
#include "system/velsystem.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tarvex::test {

// Sanitizer builds run several times slower; load tests scale their counts with this.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int LoadDivisor = 5;
#else
inline constexpr int LoadDivisor = 1;
#endif

// Ends the process with a message when it is not disarmed in time: a wait that hangs because
// of a deadlock fails the test instead of stalling the suite.
class TWatchdog {
public:
    TWatchdog(int seconds, std::string what) : m_what(std::move(what))
    {
        m_thread = std::thread([this, seconds] {
            std::unique_lock lock(m_mutex);
            if (!m_done.wait_for(lock, std::chrono::seconds(seconds),
                                 [this] { return m_disarmed; })) {
                std::fprintf(stderr, "FAILED: hung for %d s: %s\n", seconds, m_what.c_str());
                std::fflush(stderr);
                std::_Exit(3);
            }
        });
    }
    ~TWatchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_disarmed = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::string m_what;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_disarmed = false;
    std::thread m_thread;
};

// Waits without handling events (the user-interface thread stays busy) until the condition
// holds or the time is up.
inline bool SpinUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return done();
        std::this_thread::yield();
    }
    return true;
}

// What the pipeline posted, in order. Installed as the system's event target instead of the
// reception, it takes the messages out of the events.
class TPostRecorder : public QObject {
public:
    struct TPost {
        QEvent::Type Type;
        std::unique_ptr<TVelMessage> Message;
        int ChannelNo = 0;
        int AlarmId = 0;
        QString StatusText;
    };

    bool event(QEvent* event) override
    {
        TCreditedEvent::Receive();
        TPost post{event->type(), nullptr, 0, 0, QString()};
        if (event->type() == WM_PAGE_MESSAGE)
            post.Message = std::move(static_cast<TPageMessageEvent*>(event)->Message);
        else if (event->type() == WM_ALARM_SEEN) {
            post.ChannelNo = static_cast<TAlarmSeenEvent*>(event)->ChannelNo;
            post.AlarmId = static_cast<TAlarmSeenEvent*>(event)->AlarmId;
        } else if (event->type() == WM_DEVICE_STATUS)
            post.StatusText = static_cast<TDeviceStatusEvent*>(event)->Info->Text;
        else
            return QObject::event(event);
        Posts.push_back(std::move(post));
        return true;
    }

    // The index of the first page post whose text is this, or -1.
    int IndexOfPage(const QString& text) const
    {
        for (size_t i = 0; i < Posts.size(); ++i) {
            if (Posts[i].Message && !Posts[i].Message->Filtered &&
                Posts[i].Message->MsgText == text)
                return int(i);
        }
        return -1;
    }

    std::vector<TPost> Posts;
};

// A pseudo-terminal pair: the receiver library reads the slave, the test writes the master.
class TPty {
public:
    TPty()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0 &&
            ptsname_r(m_master, name, sizeof name) == 0)
            m_slave = QString::fromLocal8Bit(name);
    }
    ~TPty()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    bool IsOpen() const { return m_master >= 0 && !m_slave.isEmpty(); }
    const QString& SlavePath() const { return m_slave; }
    bool Write(const QByteArray& data)
    {
        qsizetype done = 0;
        while (done < data.size()) {
            const ssize_t count =
                ::write(m_master, data.constData() + done, size_t(data.size() - done));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return false;
            done += count;
        }
        return true;
    }

private:
    int m_master = -1;
    QString m_slave;
};

// The system object on a fresh database whose four channels are on with every filter kind;
// the demo generator reads an empty file, so a demo run is a pipeline without a source of
// its own that the test feeds through the message callback.
class TPipelineTest : public testing::Test {
protected:
    void SetUp() override
    {
        InstallMessageBoxes(&boxes);
        InstallSoundService(&sound);
        InstallAlarmClock(&clock);
        database = std::make_unique<TTestDatabase>();
        const QString silent = THomeFolder::Path() + QStringLiteral("/silent.txt");
        QFile file(silent);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        TDataAccess::WriteString(QStringLiteral("Files"), QStringLiteral("DemoFile"), silent);
        TDataAccess::WriteBool(QStringLiteral("DemoMsg"), QStringLiteral("DoSaveDemo"), true);
        TDataAccess::WriteBool(QStringLiteral("Messages"), QStringLiteral("MsgAutoDelete"), false);
        TDataAccess::WriteString(QStringLiteral("Hardware"), QStringLiteral("DriverPath"),
                                 QStringLiteral(TARVEX_BINARY_DIR "/bin"));
    }

    void TearDown() override
    {
        reception.reset();
        system.reset();
        InstallAlarmClock(nullptr);
        InstallSoundService(nullptr);
        InstallMessageBoxes(nullptr);
    }

    // Makes and loads the system object, with the reception as its event target; a system made
    // before goes first, so this also reloads everything from the database and settings.
    void MakeSystem()
    {
        reception.reset();
        system.reset();
        system = std::make_unique<TVelSystem>();
        system->Load();
        reception = std::make_unique<TVelReception>(*system);
    }

    // Starts a demo run on the silent generator: pages come only from Feed.
    void StartFed()
    {
        ASSERT_EQ(system->Start(1), rsDemo);
        ASSERT_TRUE(boxes.Shown().empty()) << boxes.Shown().front().Text.toStdString();
    }

    bool Feed(int channelNo, int capcode, const QString& text, const QString& protocolId = "1")
    {
        return system->OnDevicePage(channelNo + 127, capcode, 1, 1200, QStringLiteral("Id"),
                                    protocolId, text);
    }

    TVelChannel& Channel(int channelNo) { return *system->Channels().FindChannel(channelNo); }

    // A dongle's recording without a signal (0.1 s at 1024000 samples/s around 153 MHz) and the
    // settings that a dongle source reads; returns the port text that names it.
    static QString QuietDongleRecording()
    {
        const QString recording = THomeFolder::Path() + "/quiet.cu8";
        QFile file(recording);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(204800, char(127)));
        TDataAccess::WriteString("Hardware", "SdrSampleRate", "1024000");
        TDataAccess::WriteString("Hardware", "SdrCenter", "153000000");
        return "iq:" + recording;
    }

    TVelFilter* AddFilter(int filterType, const QString& name)
    {
        TVelFilters& filters = system->Filters();
        TWriteLock lock(filters);
        TVelFilter* filter = filters.AddNew(filters.NextFreeId(), filterType);
        filter->SetName(name);
        filter->SetFlag(fsEnabled, true);
        filter->SetChannels(0xF);
        return filter;
    }
    TVelFilter* AddTextFilter(const QString& name, const QString& words)
    {
        TVelFilter* filter = AddFilter(ftText, name);
        filter->SetSearchType(0);
        filter->SetSearchText(words);
        return filter;
    }
    TVelFilter* AddCapcodeFilter(const QString& name, int capcode)
    {
        TVelFilter* filter = AddFilter(ftCapcode, name);
        filter->SetRangeType(rtSingle);
        filter->SetCapcodeCriteria(0, capcode, 0);
        return filter;
    }
    // Arms alarm id channelNo (the new database gives each channel one) on a capcode.
    TVelAlarm* WatchCapcode(int channelNo, int capcode, int intervalSeconds)
    {
        TVelAlarm* alarm = Channel(channelNo).Alarms().First();
        alarm->SetFlag(asEnabled, true);
        alarm->SetAlarmCapcode(capcode);
        alarm->SetAlarmInterval(intervalSeconds);
        Channel(channelNo).SetAlarmOn(true);
        return alarm;
    }

    // A column (or expression) of the stored pages in the order given.
    QVariantList Stored(const QString& column, const QString& order = QStringLiteral("Id"))
    {
        return RawQuery(
            database->Path,
            QStringLiteral("SELECT %1 FROM VelMessages ORDER BY %2").arg(column, order));
    }
    QStringList StoredTexts()
    {
        QStringList texts;
        for (const QVariant& value : Stored(QStringLiteral("MsgText")))
            texts << value.toString();
        return texts;
    }

    TRecordingMessageBoxes boxes;
    TRecordingSoundService sound;
    TManualAlarmClock clock;
    std::unique_ptr<TTestDatabase> database;
    std::unique_ptr<TVelSystem> system;
    std::unique_ptr<TVelReception> reception;
};

} // namespace tarvex::test
