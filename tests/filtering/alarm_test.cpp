#include "core/exceptions.h"
#include "core/messageboxes.h"
#include "filtering/alarm.h"
#include "filtering/soundservice.h"
#include "store/folders.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tarvex;

namespace {

class TRecordingIndicator : public TAlarmIndicator {
public:
    void ShowImage(const QString& imageName) override { Shown << imageName; }
    void Clear() override { ++Clears; }
    QStringList Shown;
    int Clears = 0;
};

class AlarmTest : public testing::Test {
protected:
    void SetUp() override
    {
        InstallAlarmClock(&clock);
        InstallSoundService(&sound);
        InstallMessageBoxes(&boxes);
        alarms = std::make_unique<TVelAlarms>(1, nullptr);
        alarms->SetIndicator(&indicator);
        alarms->OnFire = [this](TVelAlarm& alarm) {
            fired.push_back({clock.NowMs(), alarm.LastPeriodStart()});
        };
    }
    void TearDown() override
    {
        alarms.reset();
        InstallAlarmClock(nullptr);
        InstallSoundService(nullptr);
        InstallMessageBoxes(nullptr);
    }

    TVelAlarm* Watch(int id, int capcode, int interval)
    {
        TVelAlarm* alarm = alarms->AddNew(id);
        alarm->SetFlag(asEnabled, true);
        alarm->SetAlarmCapcode(capcode);
        alarm->SetAlarmInterval(interval);
        return alarm;
    }

    struct TFiring {
        qint64 atMs;
        TDateTime timeFrom;
    };

    TManualAlarmClock clock;
    TRecordingSoundService sound;
    TRecordingMessageBoxes boxes;
    TRecordingIndicator indicator;
    std::unique_ptr<TVelAlarms> alarms;
    std::vector<TFiring> fired;
};

TEST_F(AlarmTest, FiresAfterTheIntervalAndAgainUntilSeen)
{
    const qint64 start = clock.NowMs();
    TVelAlarm* alarm = Watch(1, 1234, 60);
    alarm->StartWatch();
    EXPECT_TRUE(alarm->IsWatching());

    clock.AdvanceSeconds(59.9);
    EXPECT_TRUE(fired.empty());
    clock.AdvanceSeconds(0.1);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].atMs - start, 60000);
    EXPECT_TRUE(alarm->IsRaised());
    EXPECT_EQ(alarms->ActiveCount(), 1);
    const TDateTime firstFiring = alarm->LastFired();

    clock.AdvanceSeconds(60);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_DOUBLE_EQ(fired[1].timeFrom, firstFiring) << "Time From moves on to the last firing";
    EXPECT_EQ(alarms->ActiveCount(), 1) << "firing again does not count twice";
}

TEST_F(AlarmTest, SightingRestartsTheCount)
{
    const qint64 start = clock.NowMs();
    TVelAlarm* alarm = Watch(1, 1234, 60);
    alarm->StartWatch();
    clock.AdvanceSeconds(59);
    std::vector<int> seen;
    ASSERT_TRUE(alarms->CheckSeen(1234, "anything", seen));
    EXPECT_EQ(seen, std::vector<int>({1}));
    alarm->Restart();
    clock.AdvanceSeconds(59.9);
    EXPECT_TRUE(fired.empty());
    clock.AdvanceSeconds(0.1);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].atMs - start, 119000);

    EXPECT_FALSE(alarms->CheckSeen(999, "", seen));
    EXPECT_TRUE(seen.empty());
}

TEST_F(AlarmTest, OnlyEnabledAlarmsWithCapcodeAndIntervalWatch)
{
    struct TCase {
        bool enabled;
        int capcode;
        int interval;
        bool watches;
    } cases[] = {{true, 1, 1, true}, {false, 1, 1, false}, {true, 0, 1, false}, {true, 1, 0, false}};
    int id = 1;
    for (const auto& c : cases) {
        TVelAlarm* alarm = alarms->AddNew(id++);
        alarm->SetFlag(asEnabled, c.enabled);
        alarm->SetAlarmCapcode(c.capcode);
        alarm->SetAlarmInterval(c.interval);
        alarm->StartWatch();
        EXPECT_EQ(alarm->IsWatching(), c.watches) << c.enabled << c.capcode << c.interval;
    }
    std::vector<int> seen;
    EXPECT_FALSE(alarms->CheckSeen(0, "", seen)) << "an idle alarm is never seen";
}

TEST_F(AlarmTest, MessageTextDecidesWhatCountsAsSignOfLife)
{
    TVelAlarm* alarm = Watch(1, 1234, 60);
    alarm->SetFlag(asUseMsgText, true);
    alarm->SetSearchType(1);
    alarm->SetSearchText("TEST OK");
    alarm->StartWatch();
    std::vector<int> seen;
    EXPECT_TRUE(alarms->CheckSeen(1234, "test ok", seen));
    EXPECT_FALSE(alarms->CheckSeen(1234, "test", seen));
    alarm->SetSearchType(2);
    alarm->SetSearchText("OK");
    EXPECT_TRUE(alarms->CheckSeen(1234, "OKAY OK", seen)) << "every occurrence is examined";
    EXPECT_FALSE(alarms->CheckSeen(1234, "OKAY", seen));
}

TEST_F(AlarmTest, CustomSoundBeepsEverySecondTickUntilCleared)
{
    TVelAlarm* alarm = Watch(1, 1234, 10);
    alarm->StartWatch();
    clock.AdvanceSeconds(10);
    ASSERT_EQ(fired.size(), 1u);
    clock.Advance(2000); // ten ticks of 200 ms
    EXPECT_EQ(sound.Count(TRecordingSoundService::TCall::Beep), 5);
    EXPECT_EQ(sound.Calls[0].Frequency, 3660);
    EXPECT_EQ(sound.Calls[0].Duration, 80);
    alarm->Restart();
    sound.Calls.clear();
    clock.Advance(2000);
    EXPECT_TRUE(sound.Calls.empty());
    EXPECT_FALSE(alarm->IsRaised());
}

TEST_F(AlarmTest, FileSoundPlaysOncePerFiring)
{
    CreateFolders();
    TVelAlarm* alarm = Watch(1, 1234, 10);
    alarm->SetFlag(asIsCustom, false);
    alarm->StartWatch();
    clock.AdvanceSeconds(25);
    EXPECT_EQ(sound.Count(TRecordingSoundService::TCall::Play), 2);
    EXPECT_EQ(sound.Calls.back().Path, DefaultAlertSoundPath());
}

TEST_F(AlarmTest, IndicatorBlinksWhileAnyAlarmIsActive)
{
    TVelAlarm* first = Watch(1, 11, 10);
    TVelAlarm* second = Watch(2, 22, 10);
    alarms->StartAll();
    clock.AdvanceSeconds(10);
    EXPECT_EQ(alarms->ActiveCount(), 2);
    EXPECT_TRUE(alarms->IsBlinking());
    clock.Advance(400);
    ASSERT_GE(indicator.Shown.size(), 2);
    EXPECT_EQ(indicator.Shown[0], alarms->GetImageName(0));
    EXPECT_EQ(indicator.Shown[1], alarms->GetImageName(1));

    first->Restart();
    EXPECT_EQ(alarms->ActiveCount(), 1);
    EXPECT_TRUE(alarms->IsBlinking());
    second->Restart();
    EXPECT_EQ(alarms->ActiveCount(), 0);
    EXPECT_FALSE(alarms->IsBlinking());
    EXPECT_GE(indicator.Clears, 1);

    clock.AdvanceSeconds(10);
    alarms->StopAll();
    EXPECT_FALSE(first->IsWatching());
    EXPECT_EQ(alarms->ActiveCount(), 0);
}

TEST_F(AlarmTest, SoundTestRestoresTheSettingsAndSuppressesEvents)
{
    TVelAlarm* alarm = Watch(1, 1234, 5);
    alarm->TestCustomSound(1000, 50, 100);
    EXPECT_TRUE(alarm->InTestMode());
    clock.Advance(200);
    ASSERT_EQ(sound.Count(TRecordingSoundService::TCall::Beep), 1);
    EXPECT_EQ(sound.Calls[0].Frequency, 1000);
    alarm->StopTest();
    EXPECT_FALSE(alarm->InTestMode());
    EXPECT_EQ(alarm->SoundFrequency(), 3660);
    EXPECT_EQ(alarm->RepeatInterval(), 200);
    EXPECT_TRUE(alarm->Flag(asIsCustom));
}

TEST_F(AlarmTest, ImagesFallBackToTheBuiltInPictures)
{
    alarms->SetImage(0, "/nowhere/missing.bmp");
    EXPECT_EQ(alarms->GetImageName(0), "VEL_ALARM_ON");
    CreateFolders();
    alarms->SetImage(1, DefaultAlarmOffImagePath());
    EXPECT_EQ(alarms->GetImageName(1), DefaultAlarmOffImagePath());
    alarms->SetImage(1, DefaultAlertSoundPath());
    EXPECT_EQ(alarms->GetImageName(1), "VEL_ALARM_OFF") << "only .bmp files are pictures";
}

TEST_F(AlarmTest, ListBasics)
{
    EXPECT_THROW(TVelAlarms(0, nullptr), EVelIncompleteObject);
    try {
        TVelAlarms list(0, nullptr);
    } catch (const EVelIncompleteObject& e) {
        EXPECT_EQ(e.Message(), "Could not create Alarms without channel id");
    }
    EXPECT_EQ(alarms->First(), nullptr);
    TVelAlarm* alarm = alarms->AddNew(7);
    EXPECT_EQ(alarm->Name(), "Alarm 7");
    EXPECT_EQ(alarm->ChannelNo(), 1);
    EXPECT_EQ(alarms->First(), alarm);
    alarm->SetChannelNo(9);
    EXPECT_EQ(alarm->ChannelNo(), 1);
}

TEST_F(AlarmTest, TagsAndSummary)
{
    TVelAlarm* alarm = Watch(4, 1234, 90);
    alarm->SetName("Tower");
    alarm->StartWatch();
    const TDateTime start = clock.Now();
    clock.AdvanceSeconds(90);
    bool known = false;
    EXPECT_EQ(alarm->GetTagValue("alarm id", &known), "4");
    EXPECT_TRUE(known);
    EXPECT_EQ(alarm->GetTagValue("Alarm Name"), "Tower");
    EXPECT_EQ(alarm->GetTagValue("Capcode"), "1234");
    EXPECT_EQ(alarm->GetTagValue("Interval"), "90");
    EXPECT_EQ(alarm->GetTagValue("Time From"), VelDateTimeText(start));
    EXPECT_EQ(alarm->GetTagValue("Time To"), VelDateTimeText(start + 90.0 / 86400.0));
    EXPECT_EQ(alarm->GetTagValue("Send Email To"), "None");
    EXPECT_EQ(alarm->GetTagValue("Nope", &known), "");
    EXPECT_FALSE(known);

    QStringList lines;
    alarm->Describe(lines);
    EXPECT_EQ(lines[0], "Alarm Id: 4");
    EXPECT_TRUE(lines.contains("Alarm Capcode:1234"));
    EXPECT_TRUE(lines.contains("Alert Sound Type: Custom"));
}

TEST_F(AlarmTest, FailedSoundFileKeepsTheOldOne)
{
    CreateFolders();
    TVelAlarm* alarm = Watch(1, 1, 1);
    const QString before = alarm->WawFile();
    EXPECT_FALSE(alarm->SetSoundFile("/snd/fire.mp3"));
    EXPECT_EQ(alarm->WawFile(), before);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Text,
              "File \"fire.mp3\" is not a \"Sound file\" file for alarm on Channel 1");
}

} // namespace
