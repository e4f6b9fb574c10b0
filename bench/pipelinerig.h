#pragma once
// A home folder of its own with a new database and a loaded system object whose filters run
// on all four channels, fed page by page through the message callback; shared by the
// benchmarks of the pipeline and of the window.

#include "core/messageboxes.h"
#include "filtering/filter.h"
#include "filtering/soundservice.h"
#include "intake/message.h"
#include "store/dataaccess.h"
#include "store/folders.h"
#include "system/reception.h"
#include "system/velsystem.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace tarvex::bench {

using TClock = std::chrono::steady_clock;

inline const char* const kTexts[] = {
    "FIRE ALARM - 12 HIGH STREET - ENGINE 3 RESPOND",
    "AMBULANCE REQUIRED AT MAIN ST / 5TH AVE, PATIENT CONSCIOUS",
    "Meeting moved to 15:30 in room 204",
    "WATER MAIN BREAK REPORTED ON OAK ROAD, CREW 7 DISPATCH",
    "Call the office when you get this message",
    "TEST PAGE - PLEASE IGNORE",
};

// A home folder of its own with a new database, the system object loaded with 100 enabled
// filters on all four channels, and the reception storing every page of a demo run whose
// generator is silent: the feeder is the only source.
class TPipelineRig {
public:
    // `filters` enabled filters on all channels; `start` begins the demo run at once.
    explicit TPipelineRig(int filters = 100, bool start = true)
    {
        m_oldHome = THomeFolder::Path();
        THomeFolder::Set(m_home.path());
        InstallMessageBoxes(&m_boxes);
        InstallSoundService(&m_sound);
        CreateFolders();
        QString error;
        if (!TDataAccess::CreateDatabase(TDataAccess::DefaultDatabasePath(), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            std::abort();
        }
        const QString silent = m_home.path() + QStringLiteral("/silent.txt");
        QFile file(silent);
        file.open(QIODevice::WriteOnly);
        file.close();
        TDataAccess::WriteString(QStringLiteral("Files"), QStringLiteral("DemoFile"), silent);
        TDataAccess::WriteBool(QStringLiteral("DemoMsg"), QStringLiteral("DoSaveDemo"), true);
        TDataAccess::WriteBool(QStringLiteral("Messages"), QStringLiteral("MsgAutoDelete"), false);

        m_system = std::make_unique<TVelSystem>();
        m_system->Load();
        AddFilters(filters);
        m_reception = std::make_unique<TVelReception>(*m_system);
        if (start && m_system->Start(1) != rsDemo) {
            std::fprintf(stderr, "the pipeline did not start\n");
            std::abort();
        }
    }

    ~TPipelineRig()
    {
        m_system->Stop();
        m_reception.reset();
        m_system.reset();
        InstallSoundService(nullptr);
        InstallMessageBoxes(nullptr);
        THomeFolder::Set(m_oldHome);
    }

    TVelSystem& System() { return *m_system; }
    TVelReception& Reception() { return *m_reception; }

    // Feeds page number i; the capcode carries the number.
    bool Feed(int i)
    {
        return m_system->OnDevicePage(128 + i % 4, 1000000 + i, i % 4, 1200,
                                      QStringLiteral("Bench"), QStringLiteral("1"),
                                      QString::fromLatin1(kTexts[i % 6]));
    }

    // Handles events until the condition holds.
    template <class F> void PumpUntil(F done)
    {
        QTimer tick;
        tick.start(1);
        while (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    // Feeds count pages as fast as the pipeline takes them and waits until all are stored;
    // the seconds from the first page to the last stored row.
    double Run(int count)
    {
        const qint64 storedBefore = m_reception->StoredCount();
        std::atomic<bool> fed{false};
        const auto start = TClock::now();
        std::thread feeder([&] {
            for (int i = 0; i < count; ++i)
                Feed(m_next + i);
            fed = true;
        });
        PumpUntil([&] { return fed && m_reception->StoredCount() - storedBefore >= count; });
        const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
        feeder.join();
        m_next += count;
        return seconds;
    }

private:
    // 40% capcode, 40% text and 20% combined filters; one page in six hits the text filter
    // "AMBULANCE", the others rarely hit.
    void AddFilters(int count)
    {
        TVelFilters& filters = m_system->Filters();
        TWriteLock lock(filters);
        for (int i = 0; i < count; ++i) {
            const int type = i < count * 2 / 5 ? ftCapcode : i < count * 4 / 5 ? ftText : ftCombo;
            TVelFilter* filter = filters.AddNew(i + 1, type);
            filter->SetName(QStringLiteral("Filter %1").arg(i + 1));
            filter->SetFlag(fsEnabled, true);
            filter->SetChannels(0xF);
            filter->SetRangeType(rtSingle);
            filter->SetCapcodeCriteria(0, 1000000 + 20 * i, 0);
            filter->SetSearchType(0);
            filter->SetSearchText(i == count * 9 / 20 ? QStringLiteral("AMBULANCE")
                                                      : QStringLiteral("WORD%1 OTHER%1").arg(i));
            filter->SetLogicOperation(1);
        }
    }

    QTemporaryDir m_home;
    QString m_oldHome;
    TRecordingMessageBoxes m_boxes;
    TSilentSoundService m_sound;
    std::unique_ptr<TVelSystem> m_system;
    std::unique_ptr<TVelReception> m_reception;
    int m_next = 0;
};

} // namespace tarvex::bench
