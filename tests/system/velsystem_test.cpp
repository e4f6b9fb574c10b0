// The system object: its settings, gateway message ids, old-message deletion, the ROM file,
// and the hardware commands and ROM upload through the simulated receiver over a pty.

#include "intake/dllthread.h"
#include "intake/pipelinetest.h"
#include "radio/pocsaggen.h"
#include "users/login.h"
#include "users/user.h"

#include <QSet>
#include <algorithm>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarvex;
using namespace tarvex::test;

namespace {

const QString kOndra = QStringLiteral("OndraServer");

// Builds the system on top of the pipeline fixture and records the reception's status texts in the
// order they arrive.
class VelSystemTest : public TPipelineTest {
protected:
    void SetUp() override
    {
        TPipelineTest::SetUp();
        // Called after the base SetUp, so any settings a derived fixture wrote before calling this
        // SetUp are read as the system is made.
        MakeSystem();
        // The bool of each status is ignored; only the texts are kept.
        QObject::connect(reception.get(), &TVelReception::StatusText,
                         [this](const QString& text, bool) { statuses << text; });
    }

    // The status texts of the receiver between its ready and stopped texts.
    QStringList Answers() const
    {
        QStringList answers;
        for (const QString& text : statuses) {
            // Skipping every text that starts with "Receiver " drops the ready and stopped lines
            // and leaves only the device's answers.
            if (!text.startsWith("Receiver "))
                answers << text;
        }
        return answers;
    }

    bool Stopped()
    {
        // Pumps events until the stopped text arrives, so every answer sent before it has been
        // recorded.
        return PumpUntil([&] { return statuses.contains("Receiver stopped"); });
    }

    QStringList statuses;
};

TEST_F(VelSystemTest, LoadBringsTheUsersAndTheFirstUserIsCurrent)
{
    // The default database holds one user, "Admin", who becomes current, and four channels.
    ASSERT_EQ(system->Users().Count(), 1);
    ASSERT_NE(system->Login().CurrentUser(), nullptr);
    EXPECT_EQ(system->Login().CurrentUser()->Name(), "Admin");
    EXPECT_EQ(system->Channels().Count(), 4);
}

TEST_F(VelSystemTest, GatewayMessageIdsWrapBeforeTheLargestNumber)
{
    struct TCase {
        int stored;
        int next;
    } cases[] = {{0, 1}, {41, 42}, {2147483645, 2147483646}, {2147483646, 1}, {2147483647, 1}};
    for (const TCase& c : cases) {
        TDataAccess::WriteInteger(kOndra, "MsgId", c.stored);
        system->LoadSettings();
        EXPECT_EQ(system->NextGatewayMsgId(), c.next) << c.stored;
        // The new id is written at once, so a restart continues from it.
        EXPECT_EQ(TDataAccess::ReadInteger(kOndra, "MsgId", -1), c.next) << "written at once";
    }
}

TEST_F(VelSystemTest, GatewayMessageIdsAreUniqueAcrossThreads)
{
    // The stored id is 2147483496, so two threads taking 150 ids each get 2147483497 to 2147483646
    // (150 ids), then wrap to 1 to 150. That makes 300 distinct ids, with 150 as the last one
    // written.
    TDataAccess::WriteInteger(kOndra, "MsgId", 2147483646 - 150);
    system->LoadSettings();
    constexpr int PerThread = 150;
    std::vector<int> ids[2];
    std::thread threads[2];
    for (int t = 0; t < 2; ++t) {
        threads[t] = std::thread([&, t] {
            for (int i = 0; i < PerThread; ++i)
                ids[t].push_back(system->NextGatewayMsgId());
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<int> all(ids[0].begin(), ids[0].end());
    all.insert(ids[1].begin(), ids[1].end());
    // Exactly 300 distinct ids means no id was handed to both threads.
    EXPECT_EQ(all.size(), size_t(2 * PerThread)) << "an id was given twice";
    EXPECT_EQ(all.count(2147483647), 0u);
    EXPECT_EQ(*all.rbegin(), 2147483646);
    EXPECT_EQ(*all.begin(), 1);
    // The last id given is the one in the file, so a restart never repeats one.
    EXPECT_EQ(TDataAccess::ReadInteger(kOndra, "MsgId", -1), 150);
}

TEST_F(VelSystemTest, OldMessagesGoByTheirAgeInDays)
{
    // TDateTime counts in days, so 0.5 is half a day and 1.0 / 86400 is one second. The pages are
    // ten days old at midday, one second before today, and one second into today.
    const TDateTime today = VelDateOf(VelNow());
    const struct {
        const char* text;
        TDateTime time;
    } pages[] = {{"ten days", today - 10 + 0.5},
                 {"yesterday", today - 1.0 / 86400},
                 {"today", today + 1.0 / 86400}};
    // Each case starts again from the same three pages.
    const auto storeAll = [&] {
        database->Data->DeleteAllMessages();
        for (const auto& page : pages) {
            TVelMessage message(1, 1, 0, 1200, "Pocsag", "Id", page.text);
            message.TimeReceived = page.time;
            database->Data->StoreMessage(message);
        }
    };
    struct TCase {
        int interval;
        QStringList kept;
    } cases[] = {
        {0, {"today"}},
        {5, {"yesterday", "today"}},
        {-1, {"ten days", "yesterday", "today"}},
    };
    for (const TCase& c : cases) {
        storeAll();
        // The date is reset so each run's own write can be seen.
        system->Settings().MsgLastDeleted = 0;
        system->Settings().MsgDeleteInterval = c.interval;
        system->DeleteOldMessages(false);
        EXPECT_EQ(StoredTexts(), c.kept) << c.interval;
        // Any run with a non-negative interval records today as the last deletion.
        EXPECT_EQ(system->Settings().MsgLastDeleted, c.interval < 0 ? 0 : today);
    }

    // Asked first: a No keeps everything.
    storeAll();
    system->Settings().MsgDeleteInterval = 0;
    boxes.QueueAnswer(TBoxAnswer::No);
    // With asking on, a Delete box comes first, and its No leaves all three pages.
    system->DeleteOldMessages(true);
    EXPECT_EQ(StoredTexts().size(), 3);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Delete);
    // The date in the question is today in the system locale's long format.
    const QString date = QLocale::system().toString(ToQDateTime(today).date(), QLocale::LongFormat);
    EXPECT_EQ(boxes.Shown()[0].Text, "All messages older than \r\n- " + date +
                                         " \r\nwill be deleted permanently.\r\nDelete anyway?");
}

TEST_F(VelSystemTest, RomFileMustBeAnExistingRomFile)
{
    // The content is never checked; only the path matters.
    const QString rom = THomeFolder::Path() + "/firmware.ROM";
    QFile file(rom);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("ROM");
    file.close();
    const QString missing = THomeFolder::Path() + "/missing.rom";
    struct TCase {
        QString path;
        QString error;
    } cases[] = {
        {"", "ROM file name is missing"},
        {THomeFolder::Path() + "/firmware.bin",
         "File \"" + THomeFolder::Path() + "/firmware.bin\" is not ROM file"},
        {missing, "Could not find \"" + missing + "\" ROM file"},
        {rom, ""},
    };
    for (const TCase& c : cases) {
        boxes.ClearShown();
        // A refused path must leave the previous setting in place.
        const QString before = system->Settings().RomFile;
        EXPECT_EQ(system->SetRomFile(c.path), c.error.isEmpty());
        if (c.error.isEmpty()) {
            EXPECT_TRUE(boxes.Shown().empty());
            EXPECT_EQ(system->Settings().RomFile, c.path);
        } else {
            ASSERT_EQ(boxes.Shown().size(), 1u);
            EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Error);
            EXPECT_EQ(boxes.Shown()[0].Text, c.error);
            EXPECT_EQ(system->Settings().RomFile, before);
        }
    }
}

TEST_F(VelSystemTest, NewFiltersTakeTheColoursSetButNotYetSaved)
{
    // Index 1 becomes a new filter's colour and index 3 its text colour, taken straight from
    // memory.
    system->SetDefaultColour(1, 0x102030);
    system->SetDefaultColour(3, 0x405060);
    TVelFilter* filter = system->Filters().AddNew(50, ftText);
    EXPECT_EQ(filter->FilterColor(), 0x102030);
    EXPECT_EQ(filter->TextColor(), 0x405060);
    EXPECT_EQ(TDataAccess::ReadInteger("Display", "DefaultTextColour", 0), 0)
        << "the setting is not saved yet";
}

TEST_F(VelSystemTest, SettingsOfTheSystemObject)
{
    EXPECT_EQ(system->GetDefaultColour(0), 0xFFFF80);
    EXPECT_EQ(system->GetDefaultColour(7), 0xFFFFFF);
    // Seconds are stored as milliseconds, so 5 is written as 5000, while 0 is written as -1. The
    // getter turns both back into seconds.
    system->SetShowErrorTimeout(0);
    EXPECT_EQ(TDataAccess::ReadInteger(kOndra, "ShowErrorTimeout", 99), -1);
    EXPECT_EQ(system->GetShowErrorTimeout(), 0);
    system->SetShowErrorTimeout(5);
    EXPECT_EQ(TDataAccess::ReadInteger(kOndra, "ShowErrorTimeout", 99), 5000);
    EXPECT_EQ(system->GetShowErrorTimeout(), 5);
    system->SetConnectionPrompt(false);
    system->SetShowSendError(true);
    system->SetOndraProtocol(20);
    EXPECT_FALSE(TDataAccess::ReadBool(kOndra, "ConnectionPrompt", true));
    EXPECT_TRUE(TDataAccess::ReadBool(kOndra, "ShowSendError", false));
    EXPECT_EQ(TDataAccess::ReadInteger(kOndra, "OndraProtocol", 0), 20);

    for (auto [style, bold, written] :
         {std::tuple{"0", false, "0"}, {"1", true, "1"}, {"7", true, "1"}}) {
        TDataAccess::WriteString("MainForm", "MsgFontStyle", style);
        system->LoadSettings();
        EXPECT_EQ(system->Settings().MsgFontBold, bold) << style;
        system->SaveSettings();
        EXPECT_EQ(TDataAccess::ReadString("MainForm", "MsgFontStyle", ""), written);
    }

    struct TCase {
        int index;
        QString delimiter;
    } delimiters[] = {{1, ","}, {2, "\t"}, {3, ";"}, {4, "|"}, {9, ""}};
    system->SetCsvDelimiter("|");
    for (const TCase& c : delimiters) {
        system->SetCsvDelimiterIndex(c.index);
        EXPECT_EQ(system->CsvDelimiter(), c.delimiter) << c.index;
    }
    system->SetCsvDelimiterIndex(0);
    // Index 0 gives a delimiter that depends on the system, so either result is accepted.
    EXPECT_TRUE(system->CsvDelimiter() == "," || system->CsvDelimiter() == ";");
}

TEST_F(VelSystemTest, SystemNumbersOutsideTheirEditorsRangesAreUsedAsTheEditorWouldStoreThem)
{
    struct TCase {
        const char* section;
        const char* key;
        const char* written;
        int TSystemSettings::*field;
        // The member pointer lets one loop read each case's field. Each value is pulled to its
        // editor's bound: BufferSize 0 becomes 100, MsgFontSize 500 becomes 72, ShowErrorTimeout
        // -20 becomes -1.
        int used;
    } cases[] = {
        {"Messages", "BufferSize", "0", &TSystemSettings::BufferSize, 100},
        {"Messages", "ChBufferSize", "2000000000", &TSystemSettings::ChBufferSize, 10000},
        {"Messages", "DisplayMsgNo", "-3", &TSystemSettings::DisplayMsgNo, 10},
        {"Messages", "MsgDeleteInterval", "99999", &TSystemSettings::MsgDeleteInterval, 3650},
        {"MainForm", "MsgFontSize", "500", &TSystemSettings::MsgFontSize, 72},
        {"OndraServer", "OndraTestTimeout", "0", &TSystemSettings::OndraTestTimeout, 1},
        {"OndraServer", "ShowErrorTimeout", "-20", &TSystemSettings::ShowErrorTimeout, -1},
        {"CSVFile", "FieldDelimitIdx", "9", &TSystemSettings::FieldDelimitIdx, 4},
    };
    // All values are written first and then loaded once, so they are clamped together.
    for (const TCase& c : cases)
        TDataAccess::WriteString(c.section, c.key, c.written);
    system->LoadSettings();
    for (const TCase& c : cases)
        EXPECT_EQ(system->Settings().*c.field, c.used) << c.key;
}

TEST(ReceiverPort, NamesAreNormalisedForReceiving)
{
    struct TCase {
        const char* setting;
        const char* port;
    } cases[] = {
        {"COM3", "COM3"},
        {"com1", "COM1"},
        {"COM12", "\\\\.\\COM12"},
        {"/dev/pts/5", "/dev/pts/5"},
        {"/tmp/pager.fifo", "/tmp/pager.fifo"},
        {"COM", "COM-1"},
        {"audio:/tmp/fm.fifo", "audio:/tmp/fm.fifo"},
        {"pulse:", "pulse:"},
        {"rtlsdr:0", "rtlsdr:0"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TDllThread::NormalisedPort(c.setting), c.port) << c.setting;
}

TEST(ReceiverPort, SourcesGetTheirSettingsAppended)
{
    const QList<QPair<QString, QString>> options = {
        {"AudioRate", "48000"}, {"AudioChannel", ""}, {"Charset2", "german"}};
    // Only the "audio:" source gets options, each appended as ";key=value", and the option with an
    // empty value is dropped. The FIFO path is left alone and "com2" is only normalised.
    EXPECT_EQ(TDllThread::DriverPort("audio:-", options),
              "audio:-;AudioRate=48000;Charset2=german");
    EXPECT_EQ(TDllThread::DriverPort("/tmp/pager.fifo", options), "/tmp/pager.fifo");
    EXPECT_EQ(TDllThread::DriverPort("com2", options), "COM2");
}

class HardwareTest : public VelSystemTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.IsOpen());
        // The pty's slave path must be the comm port before the base SetUp builds the system,
        // which reads it then.
        TDataAccess::WriteString("Hardware", "CommPort", pty.SlavePath());
        VelSystemTest::SetUp();
    }

    // The system opens the slave end of this pty as its receiver port.
    TPty pty;
};

TEST_F(HardwareTest, ApplyHardwareSendsProtocolThenFrequency)
{
    TVelChannel& channel = Channel(2);
    channel.SetFrequency(152837500);
    channel.SetProtocolByName("Flex");
    system->ApplyHardware(channel);
    ASSERT_TRUE(Stopped());
    // ApplyHardware sends the protocol before the frequency; "Flex" is answered as protocol 2.
    EXPECT_EQ(Answers(), (QStringList{"Channel 2 protocol set to 2",
                                      "Channel 2 frequency set to 152837500 Hz"}));
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(HardwareTest, SetHardwareAllSendsEveryChannelInTurn)
{
    Channel(3).SetFrequency(450000000);
    Channel(3).SetProtocolByName("Golay");
    system->SetHardwareAll();
    ASSERT_TRUE(Stopped());
    // Unlike ApplyHardware, SetHardwareAll sends each channel's frequency before its protocol,
    // going through channels 1 to 4 in turn. Unset channels get 0 Hz and protocol 1, and "Golay"
    // is protocol 4.
    EXPECT_EQ(Answers(), (QStringList{
                             "Channel 1 frequency set to 0 Hz",
                             "Channel 1 protocol set to 1",
                             "Channel 2 frequency set to 0 Hz",
                             "Channel 2 protocol set to 1",
                             "Channel 3 frequency set to 450000000 Hz",
                             "Channel 3 protocol set to 4",
                             "Channel 4 frequency set to 0 Hz",
                             "Channel 4 protocol set to 1",
                         }));
}

TEST_F(HardwareTest, UploadRomSendsThePathOfAnExistingFile)
{
    const QString rom = THomeFolder::Path() + "/receiver.rom";
    QFile file(rom);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Nine bytes with a known CRC-32 make the upload answer checkable exactly.
    file.write("123456789");
    file.close();
    system->UploadRom(rom);
    ASSERT_TRUE(Stopped());
    // CRC-32 of "123456789" is the standard check value.
    EXPECT_EQ(Answers(),
              QStringList{"ROM file \"" + rom + "\" uploaded: 9 bytes, CRC-32 CBF43926"});

    statuses.clear();
    const QString missing = THomeFolder::Path() + "/missing.rom";
    system->UploadRom(missing);
    // A missing file is refused with a box before any connection is opened.
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Text, "Could not find file \"" + missing + "\"");
    // Posted status signals are delivered first, so the empty list really shows that nothing was
    // sent.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(statuses.isEmpty()) << "no connection was opened";
}

TEST_F(HardwareTest, HardwareIsRefusedWhileReceiving)
{
    // While the receiver is receiving, hardware commands are refused with a warning.
    StartFed();
    system->ApplyHardware(Channel(1));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Warning);
    EXPECT_EQ(boxes.Shown()[0].Text, "To set the hardware, you must stop \"Tarvex\".");
    system->Stop();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(statuses.isEmpty()) << "nothing was sent";
}

// Generated POCSAG audio written into a FIFO named by "audio:" reaches the database on the channel
// of AudioChannel, decoded by the driver's own decoder.
TEST_F(VelSystemTest, AudioSourcePagesAreStoredOnItsChannel)
{
    const QString fifo = THomeFolder::Path() + "/fm.fifo";
    // mkfifo returns 0 on success.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Read when the receiver starts.
    TDataAccess::WriteString("Hardware", "AudioRate", "16000");
    TDataAccess::WriteString("Hardware", "AudioChannel", "3");
    system->SetCommPort("audio:" + fifo);
    ASSERT_EQ(system->Start(0), rsReceiver);
    // Waits until the driver reports it is ready on the FIFO, so the samples written afterwards
    // reach it.
    ASSERT_TRUE(PumpUntil([&] {
        return statuses.contains("Receiver ready on \"audio:" + fifo + "\"");
    })) << statuses.join("\n").toStdString();

    const std::vector<radio::TPocsagMessage> messages = {
        {1234567, 3, radio::TPocsagKind::Alpha, "FIRE AT STATION 7"},
        {7654, 0, radio::TPocsagKind::Numeric, "0800 555-0100"}};
    radio::TPocsagSignal signal;
    // The sample rate must match the AudioRate written above, or the decoder would read the signal
    // at the wrong speed.
    signal.SampleRate = 16000;
    signal.Amplitude = 8000;
    signal.NoiseSigma = 800;
    std::vector<int16_t> samples;
    for (const float x : radio::TPocsagGenerator::Audio(messages, signal))
        samples.push_back(static_cast<int16_t>(x));
    // A second writer would do as well: the driver keeps the FIFO open for writing itself.
    const int fd = open(QFile::encodeName(fifo).constData(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const char* data = reinterpret_cast<const char*>(samples.data());
    // There are two bytes per 16-bit sample. The loop repeats write, because a single call may
    // write only part of the buffer.
    std::size_t left = samples.size() * 2;
    while (left > 0) {
        const ssize_t written = write(fd, data, left);
        ASSERT_GT(written, 0);
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    close(fd);

    // Decoding gets up to 20000 ms before the wait gives up.
    ASSERT_TRUE(PumpUntil([&] { return StoredTexts().size() == 2; }, 20000))
        << statuses.join("\n").toStdString();
    EXPECT_EQ(StoredTexts(), (QStringList{"FIRE AT STATION 7", "0800 555-0100"}));
    // Both pages are stored on channel 3, the channel named by AudioChannel, whatever the source.
    EXPECT_EQ(Stored("ChannelNo"), (QVariantList{3, 3}));
    EXPECT_EQ(Stored("Capcode"), (QVariantList{1234567, 7654}));
    system->Stop();
    ASSERT_TRUE(Stopped());
    // The level line told as the receiver stops carries the decoding totals.
    EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [](const QString& text) {
        return text.startsWith("Audio level on channel 3: ") &&
               text.endsWith("2 pages, 0 corrected code words, 0 damaged pages; POCSAG 2, FLEX "
                             "0; 0 FLEX messages not shown (secure or unknown type)");
    })) << statuses.join("\n").toStdString();
}
// The driver reports a channel's level often, for the panel's meter; the status line (and a
// headless run's output) tells it once a minute, when it goes to the device log, and as the
// receiver stops.
TEST_F(VelSystemTest, FrequentLevelReportsReachTheStatusLineOncePerMinute)
{
    // The environment value makes level reports come often enough for three to arrive within the
    // wait.
    setenv("DORREL_LEVEL_MS", "10", 1);
    const QString fifo = THomeFolder::Path() + "/quiet.fifo";
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    TDataAccess::WriteString("Hardware", "AudioChannel", "3");
    system->SetCommPort("audio:" + fifo);
    QStringList meter;
    QObject::connect(reception.get(), &TVelReception::LevelReport,
                     [&](const QString& text) { meter << text; });
    ASSERT_EQ(system->Start(0), rsReceiver);
    const bool reported = PumpUntil([&] { return meter.size() >= 3; });
    system->Stop();
    // It is unset before any assertion can end the test, so later tests do not inherit it.
    unsetenv("DORREL_LEVEL_MS");
    ASSERT_TRUE(reported) << statuses.join("\n").toStdString();
    ASSERT_TRUE(Stopped());
    EXPECT_TRUE(meter[0].startsWith("Audio level on channel 3: ")) << meter[0].toStdString();
    const auto levels = std::count_if(statuses.begin(), statuses.end(), [](const QString& text) {
        return text.startsWith("Audio level on channel 3: ");
    });
    // The meter got at least three reports, but the status line got only the first and the one
    // told at stop.
    EXPECT_EQ(levels, 2) << "the first report, and the last as the receiver stopped\n"
                         << statuses.join("\n").toStdString();
}

// A dongle source takes its channels from the channel table as it opens and on Apply: a
// channel switched off is given no frequency, so that it takes no band and is not decoded.
TEST_F(VelSystemTest, ADongleSourceTunesOnlyTheChannelsSwitchedOn)
{
    Channel(1).SetFrequency(152900000);
    Channel(2).SetFrequency(153100000);
    // Channel 2 has a frequency but is switched off, so the dongle must give it 0 Hz.
    system->Channels().SwitchOn(Channel(2), false);
    system->SetCommPort(QuietDongleRecording());
    ASSERT_EQ(system->Start(0), rsReceiver);
    ASSERT_TRUE(PumpUntil([&] {
        return statuses.contains("Channel 1 frequency set to 152900000 Hz") &&
               statuses.contains("Channel 2 frequency set to 0 Hz");
    })) << statuses.join("\n").toStdString();
    EXPECT_FALSE(statuses.contains("Channel 2 frequency set to 153100000 Hz"));

    // Switched on while receiving, it is tuned at once.
    system->Channels().SwitchOn(Channel(2), true);
    // Unlike the pty receiver, this source accepts retuning while receiving, so ApplyHardware is
    // not refused.
    ASSERT_TRUE(system->RetunesLive());
    system->ApplyHardware(Channel(2));
    EXPECT_TRUE(PumpUntil([&] {
        return statuses.contains("Channel 2 frequency set to 153100000 Hz");
    })) << statuses.join("\n").toStdString();
    system->Stop();
    ASSERT_TRUE(Stopped());
}
} // namespace
