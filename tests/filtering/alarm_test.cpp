/*
 * Tests the watch alarms of one channel's list. Each alarm counts down its interval on a manual
 * clock and fires through OnFire. While raised it beeps or plays a file and drives a blinking
 * indicator, until a sighting and Restart start the count again. The first fixture installs a
 * manual clock, a recording sound service and recording message boxes around a list that has no
 * database, so timers move only when a test advances the clock. A second fixture stores alarms in
 * a test database and reloads them through fresh lists to check round trips, repairs made on load
 * and refused sound files.
 */
#include "core/exceptions.h"
#include "core/messageboxes.h"
#include "filtering/alarm.h"
#include "filtering/popalert.h"
#include "filtering/soundservice.h"
#include "filtering/textsearch.h"
#include "notify/outmsg.h"
#include "store/folders.h"
#include "storehelpers.h"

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
    // The services are installed before the list is created. OnFire records the clock time and the
    // alarm's period start at each firing, which tests compare against the time they start from.
    void SetUp() override
    {
        InstallAlarmClock(&clock);
        InstallSoundService(&sound);
        InstallMessageBoxes(&boxes);
        // The list is for channel 1 and gets no data access object, so nothing in these tests is
        // stored; channel 0 is refused, as ListBasics shows.
        alarms = std::make_unique<TVelAlarms>(1, nullptr);
        alarms->SetIndicator(&indicator);
        alarms->OnFire = [this](TVelAlarm& alarm) {
            fired.push_back({clock.NowMs(), alarm.LastPeriodStart()});
        };
    }
    // The list is destroyed first, while the clock, sound and message services it used are still
    // installed; only then are the globals cleared for the next test.
    void TearDown() override
    {
        alarms.reset();
        InstallAlarmClock(nullptr);
        InstallSoundService(nullptr);
        InstallMessageBoxes(nullptr);
    }

    // Creates an enabled alarm watching a capcode with an interval in seconds. StartWatch is left
    // to the caller, so a test can change settings first or use StartAll.
    TVelAlarm* Watch(int id, int capcode, int interval)
    {
        TVelAlarm* alarm = alarms->AddNew(id);
        alarm->SetFlag(asEnabled, true);
        alarm->SetAlarmCapcode(capcode);
        alarm->SetAlarmInterval(interval);
        return alarm;
    }

    // One entry per firing: the manual clock time in milliseconds and the alarm's LastPeriodStart
    // at that moment.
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

// With a 60 s interval, 59.9 s gives no firing and 0.1 s more gives exactly one, at 60000 ms.
// Another 60 s fires again while the alarm is still raised.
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
    // Kept so the second firing can show that its period start equals the first firing time.
    const TDateTime firstFiring = alarm->LastFired();

    clock.AdvanceSeconds(60);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_DOUBLE_EQ(fired[1].timeFrom, firstFiring) << "Time From moves on to the last firing";
    EXPECT_EQ(alarms->ActiveCount(), 1) << "firing again does not count twice";
}

// A sighting at 59 s followed by Restart starts a fresh 60 s count, so the first firing comes at
// 59 + 60 = 119 s, that is 119000 ms after start.
TEST_F(AlarmTest, SightingRestartsTheCount)
{
    const qint64 start = clock.NowMs();
    TVelAlarm* alarm = Watch(1, 1234, 60);
    alarm->StartWatch();
    clock.AdvanceSeconds(59);
    std::vector<int> seen;
    // Any text counts here because the alarm does not use message text; the ids of the alarms that
    // saw the capcode come back in seen.
    ASSERT_TRUE(alarms->CheckSeen(1234, "anything", seen));
    EXPECT_EQ(seen, std::vector<int>({1}));
    alarm->Restart();
    clock.AdvanceSeconds(59.9);
    EXPECT_TRUE(fired.empty());
    clock.AdvanceSeconds(0.1);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].atMs - start, 119000);

    // seen held {1} before this call and is expected empty afterwards, so CheckSeen clears the
    // vector even when nothing matches.
    EXPECT_FALSE(alarms->CheckSeen(999, "", seen));
    EXPECT_TRUE(seen.empty());
}

// Each row turns off one condition. Only the row with the alarm enabled, a non-zero capcode and a
// non-zero interval starts watching.
TEST_F(AlarmTest, OnlyEnabledAlarmsWithCapcodeAndIntervalWatch)
{
    struct TCase {
        bool enabled;
        int capcode;
        int interval;
        bool watches;
    } cases[] = {
        {true, 1, 1, true}, {false, 1, 1, false}, {true, 0, 1, false}, {true, 1, 0, false}};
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
    // Capcode 0 equals the capcode of the row that does not watch, yet it is not reported as seen.
    EXPECT_FALSE(alarms->CheckSeen(0, "", seen)) << "an idle alarm is never seen";
}

// With search type 1, "TEST OK" matches "test ok", so case is ignored, but it does not match
// "test". With type 2 and "OK", "OKAY" alone fails while "OKAY OK" succeeds, because the later
// occurrence is checked after the first one is refused.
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

// The alarm fires at 10 s. The next 2000 ms are ten 200 ms ticks, and a beep comes on every second
// tick, so there are 5 beeps, at frequency 3660 and duration 80. Restart stops the beeping and
// lowers the alarm.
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

// Folders are created so the default alert sound file exists. Turning off the custom sound
// switches to file playback. In 25 s a 10 s interval fires at 10 s and 20 s, giving two plays of
// the default file.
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

// Both alarms fire at 10 s. The next 400 ms are two 200 ms blink steps, showing image 0 and then
// image 1.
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

    // Blinking lasts while at least one alarm is active. Restarting the last active alarm stops it
    // and clears the indicator.
    first->Restart();
    EXPECT_EQ(alarms->ActiveCount(), 1);
    EXPECT_TRUE(alarms->IsBlinking());
    second->Restart();
    EXPECT_EQ(alarms->ActiveCount(), 0);
    EXPECT_FALSE(alarms->IsBlinking());
    EXPECT_GE(indicator.Clears, 1);

    // Another 10 s lets both alarms fire again. StopAll then ends watching and brings the active
    // count back to zero.
    clock.AdvanceSeconds(10);
    alarms->StopAll();
    EXPECT_FALSE(first->IsWatching());
    EXPECT_EQ(alarms->ActiveCount(), 0);
}

// Both alarms fire at 10 s. After the first is removed, only the second counts as active and keeps
// the indicator blinking.
TEST_F(AlarmTest, RemovingAnActiveAlarmReleasesTheIndicator)
{
    TVelAlarm* first = Watch(1, 11, 10);
    TVelAlarm* second = Watch(2, 22, 10);
    alarms->StartAll();
    clock.AdvanceSeconds(10);
    ASSERT_EQ(alarms->ActiveCount(), 2);
    alarms->Remove(first);
    EXPECT_EQ(alarms->ActiveCount(), 1);
    EXPECT_TRUE(alarms->IsBlinking());
    second->Restart();
    EXPECT_EQ(alarms->ActiveCount(), 0);
    EXPECT_FALSE(alarms->IsBlinking()) << "the removed alarm no longer counts as active";
    // The second alarm restarted at 10 s, so the next 60 s give six more firings at 20, 30, …, 70
    // s. Added to the two at 10 s that makes 8 entries, with none from the removed alarm.
    clock.AdvanceSeconds(60);
    EXPECT_EQ(fired.size(), 2u + 6u) << "only the remaining alarm fires on";
}

// The preview indicator alternates the two images every 100 ms, so 200 ms shows "on" then "off".
// After EndPreview the list blinks at 200 ms again, and the preview's interval is not kept.
TEST_F(AlarmTest, PreviewLendsTheIndicatorAndActiveAlarmsBlinkOnAfterwards)
{
    TRecordingIndicator preview;
    alarms->Preview(&preview, "VEL_ALARM_ON", 100, "VEL_ALARM_OFF");
    clock.Advance(200);
    EXPECT_EQ(preview.Shown, (QStringList{"VEL_ALARM_ON", "VEL_ALARM_OFF"}));
    alarms->EndPreview();
    EXPECT_FALSE(alarms->IsBlinking()) << "no alarm is active";
    EXPECT_EQ(alarms->GetBlinkInterval(), 200);

    Watch(1, 11, 10)->StartWatch();
    clock.AdvanceSeconds(10);
    ASSERT_TRUE(alarms->IsBlinking());
    // A preview during an active alarm hands the window indicator back afterwards: 400 ms at the
    // 200 ms interval shows two images there again.
    alarms->Preview(&preview, "VEL_ALARM_ON", 100, "VEL_ALARM_OFF");
    alarms->EndPreview();
    EXPECT_TRUE(alarms->IsBlinking()) << "the active alarm still shows on the window";
    indicator.Shown.clear();
    clock.Advance(400);
    EXPECT_EQ(indicator.Shown.size(), 2);
}

// A sound test plays with its own settings: 200 ms gives one beep at 1000. StopTest restores the
// saved frequency 3660, the repeat interval 200 and the custom sound switch.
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

// An image path that does not exist falls back to the built-in name. An existing .bmp file is
// kept. An existing file of another kind, here the sound file, falls back too.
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

// The exception carries the message about the missing channel id. AddNew names the alarm "Alarm
// <id>" and gives it the list's channel; SetChannelNo does not change it afterwards.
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

// Tag names are matched without case ("alarm id"). Time To is Time From plus the 90 s interval
// expressed in days, 90 / 86400. An unknown tag returns empty text and sets known to false.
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

    alarm->SetFlag(asUseMsgText, true);
    alarm->SetSearchType(stAllWords);
    alarm->SetSearchText("TEST OK");
    alarm->SetFlag(asMobile, true);
    alarm->SMSList().AddNew("+15550100");
    alarm->PageList().AddNew("555");
    alarm->PageList().AddNew("777");
    // Describe appends one "Name: value" line per setting, in a fixed order, and joins list
    // entries such as pagers with ", ".
    QStringList lines;
    alarm->Describe(lines);
    const QStringList expected = {
        "Alarm Id: 4",
        "Alarm Name: Tower",
        "Enabled: Yes",
        "Alarm Interval: 90",
        "Alarm Capcode:1234",
        "Alarm Channel: 1",
        "Using Message Text: Yes",
        "Search For: All Words",
        "Search Text: TEST OK",
        "Alert Sound Type: Custom",
        "Alert File: " + alarm->WawFile(),
        "Custom Sound Frequency: 3660",
        "Custom Sound Duration: 80",
        "Email Enabled: No",
        "Emails: None",
        "Pager Enabled: No",
        "Pagers: 555, 777",
        "Mobile Enabled: Yes",
        "Mobiles: +15550100",
        "Popup Enabled: No",
    };
    EXPECT_EQ(lines, expected);
}

} // namespace

// Storage on a real database file.

namespace {

using test::CountRows;

// Each test runs against its own test database; siren is a sound file that the sound file checks
// accept.
class AlarmStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        InstallMessageBoxes(&boxes);
        siren = test::OwnSoundFile();
        // A new database comes with one alarm per channel; these tests place their own.
        test::RawQuery(db.Path, "DELETE FROM VelAlarm;");
    }
    void TearDown() override { InstallMessageBoxes(nullptr); }

    // Every list stays owned by the fixture until teardown, so alarm pointers taken from earlier
    // lists remain valid while a later list reloads the same rows.
    TVelAlarms& List(int channelNo)
    {
        lists.push_back(std::make_unique<TVelAlarms>(channelNo, db.Data.get()));
        return *lists.back();
    }

    TRecordingMessageBoxes boxes;
    test::TTestDatabase db;
    QString siren;
    std::vector<std::unique_ptr<TVelAlarms>> lists;
};

// INT_MAX and 3599 check that the capcode and interval keep their values through storage. Email
// and mobile are set opposite to each other in each case.
TEST_F(AlarmStoreTest, EveryFieldReloads)
{
    // The SMS switch and partial matching sit next to other switches in the row: both ways
    // round catch a swap.
    const struct {
        bool sms;
        bool partial;
    } cases[] = {{true, false}, {false, true}};
    int id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(id);
        TVelAlarm* alarm = List(2).AddNew(id);
        alarm->SetName("Tower north");
        alarm->SetAlarmCapcode(INT_MAX);
        alarm->SetAlarmInterval(3599);
        alarm->SetFlag(asEnabled, true);
        alarm->SetFlag(asPage, true);
        alarm->SetFlag(asEmail, !c.sms);
        alarm->SetFlag(asMobile, c.sms);
        alarm->SetFlag(asIsCustom, false);
        alarm->SetFlag(asUseMsgText, true);
        alarm->SetFlag(asPartialMatch, c.partial);
        alarm->SetSearchType(stExactPhrase);
        alarm->SetSearchText(QString::fromUtf8("TEST OK; Prüfung"));
        alarm->SetSoundFrequency(440);
        alarm->SetSoundDuration(120);
        alarm->SetRepeatInterval(750);
        ASSERT_TRUE(alarm->SetSoundFile(siren));
        alarm->PopAlert().SetEnabled(true);
        alarm->PopAlert().SetTitle("Tower down");
        alarm->EmailList().AddNew("noc@example.org")->SetSubject("<Alarm Name>");
        alarm->PageList().AddNew("555");
        alarm->SMSList().AddNew("+15550100");
        alarm->Save();
        // Save leaves the alarm neither new nor modified.
        EXPECT_FALSE(alarm->IsNew() || alarm->IsModified());

        // A new list for the same channel reads everything back from the database, not from the
        // object saved above.
        TVelAlarms& loaded = List(2);
        loaded.Load(TProgress());
        TVelAlarm* back = loaded.FindAlarm(id);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->Name(), "Tower north");
        EXPECT_EQ(back->ChannelNo(), 2);
        EXPECT_EQ(back->AlarmCapcode(), INT_MAX);
        EXPECT_EQ(back->AlarmInterval(), 3599);
        for (int flag :
             {asEnabled, asPage, asEmail, asMobile, asIsCustom, asUseMsgText, asPartialMatch})
            EXPECT_EQ(back->Flag(flag), alarm->Flag(flag)) << "switch " << flag;
        EXPECT_EQ(back->Flag(asMobile), c.sms);
        EXPECT_EQ(back->Flag(asPartialMatch), c.partial);
        EXPECT_EQ(back->SearchType(), stExactPhrase);
        EXPECT_EQ(back->SearchText(), alarm->SearchText());
        EXPECT_EQ(back->SoundFrequency(), 440);
        EXPECT_EQ(back->SoundDuration(), 120);
        EXPECT_EQ(back->RepeatInterval(), 750);
        EXPECT_EQ(back->WawFile(), siren);
        EXPECT_TRUE(back->PopAlert().Enabled());
        EXPECT_EQ(back->PopAlert().Title(), "Tower down");
        EXPECT_TRUE(back->EmailList().Equals(alarm->EmailList()));
        EXPECT_TRUE(back->PageList().Equals(alarm->PageList()));
        EXPECT_TRUE(back->SMSList().Equals(alarm->SMSList()));
        EXPECT_FALSE(back->IsNew() || back->IsModified());
        ++id;
    }
    // No field caused a message box, either on save or on load.
    EXPECT_TRUE(boxes.Shown().empty());
}

// The popup row is deleted behind the list's back, and writes to the alarm tables are logged. The
// first load inserts only the missing popup row, titled with the alarm's default name "Alarm 6". A
// second load finds everything in place and writes nothing.
TEST_F(AlarmStoreTest, MissingPopupRowIsCreatedOnLoadAndThenNothingIsWritten)
{
    TVelAlarm* alarm = List(1).AddNew(6);
    alarm->EmailList().AddNew("noc@example.org");
    alarm->Save();
    test::RawQuery(db.Path, "DELETE FROM AlarmPopAlert;");
    test::LogWrites(db.Path, {"VelAlarm", "AlarmPopAlert", "EmailAlarm", "PageAlarm", "MobileAlarm",
                              "AlarmDisplay"});

    TVelAlarms& first = List(1);
    first.Load(TProgress());
    EXPECT_EQ(test::LoggedWrites(db.Path), QStringList({"INSERT AlarmPopAlert"}));
    EXPECT_EQ(test::RawQuery(db.Path, "SELECT Title FROM AlarmPopAlert WHERE PopId=6;"),
              QVariantList({"Alarm 6"}));
    ASSERT_NE(first.FindAlarm(6), nullptr);
    EXPECT_EQ(first.FindAlarm(6)->EmailList().GetAddressesText(), "noc@example.org");

    test::RawQuery(db.Path, "DELETE FROM WriteLog;");
    List(1).Load(TProgress());
    EXPECT_TRUE(test::LoggedWrites(db.Path).isEmpty());
}

// Without a display row for channel 3, the load uses the built-in images and a 200 ms blink, and
// stores a row holding those values.
TEST_F(AlarmStoreTest, MissingDisplayRowIsStoredWithTheBuiltInPictures)
{
    test::RawQuery(db.Path, "DELETE FROM AlarmDisplay WHERE ChannelNo=3;");
    TVelAlarms& alarms = List(3);
    alarms.Load(TProgress());
    EXPECT_EQ(alarms.GetImageName(0), "VEL_ALARM_ON");
    EXPECT_EQ(alarms.GetImageName(1), "VEL_ALARM_OFF");
    EXPECT_EQ(alarms.GetBlinkInterval(), 200);
    EXPECT_EQ(test::DumpTables(db.Path, {"AlarmDisplay"}).filter("AlarmDisplay:3|"),
              QStringList({"AlarmDisplay:3|200|VEL_ALARM_ON|VEL_ALARM_OFF"}));

    // A stored display reloads as it was saved.
    alarms.SetBlinkInterval(350);
    alarms.SetImage(1, DefaultAlarmOffImagePath());
    alarms.SaveDisplay();
    TVelAlarms& again = List(3);
    again.Load(TProgress());
    EXPECT_EQ(again.GetBlinkInterval(), 350);
    EXPECT_EQ(again.GetImageName(1), DefaultAlarmOffImagePath());
}

// Ids 1, 2 and 5 are taken on channels 1, 2 and 3. Every channel then gets 3, the first gap,
// rather than 6, one past the highest id.
TEST_F(AlarmStoreTest, NextFreeIdLooksAtEveryChannel)
{
    EXPECT_EQ(List(1).NextFreeId(), 1);
    List(1).AddNew(1)->Save();
    List(2).AddNew(2)->Save();
    List(3).AddNew(5)->Save();
    EXPECT_EQ(List(4).NextFreeId(), 3);
    EXPECT_EQ(List(1).NextFreeId(), 3);
}

// A stored sound file that has since disappeared loads as the default alert sound, with no message
// box shown.
TEST_F(AlarmStoreTest, GoneSoundFileLoadsAsTheDefault)
{
    TVelAlarm* alarm = List(1).AddNew(1);
    ASSERT_TRUE(alarm->SetSoundFile(siren));
    alarm->Save();
    QFile::remove(siren);
    TVelAlarms& loaded = List(1);
    loaded.Load(TProgress());
    ASSERT_NE(loaded.First(), nullptr);
    EXPECT_EQ(loaded.First()->WawFile(), DefaultAlertSoundPath());
    EXPECT_TRUE(boxes.Shown().empty());
}

// Each refused path shows exactly one message box naming the reason and the alarm's channel. The
// alarm keeps the accepted file and is not marked modified.
TEST_F(AlarmStoreTest, RefusedSoundFileKeepsTheOldOne)
{
    TVelAlarm* alarm = List(2).AddNew(1);
    ASSERT_TRUE(alarm->SetSoundFile(siren));
    alarm->Save();
    QFile broken(AppFolder("Media") + "broken.wav");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // A short file that starts like a wave file but which the format check refuses.
    broken.write("RIFF\x10\0\0\0WAVEfmt \xff\xff\xff\x7f", 20);
    broken.close();
    const QString missing = AppFolder("Media") + "gone.wav";
    const struct {
        QString path;
        QString message;
    } cases[] = {
        {"/snd/fire.mp3", "File \"fire.mp3\" is not a \"Sound file\" file"},
        {missing, "Cannot find Sound file file \"" + missing + "\""},
        {broken.fileName(), "Sound file file \"" + broken.fileName() + "\" has incorrect format"},
        {"", "Sound file file name cannot be an empty string"},
    };
    for (const auto& c : cases) {
        boxes.ClearShown();
        EXPECT_FALSE(alarm->SetSoundFile(c.path));
        EXPECT_EQ(alarm->WawFile(), siren);
        EXPECT_FALSE(alarm->IsModified());
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].Text, c.message + " for alarm on Channel 2");
    }
}

// Deleting a saved alarm also removes its rows from the popup, email and mobile tables.
TEST_F(AlarmStoreTest, DeletingAnAlarmRemovesItsParts)
{
    TVelAlarms& alarms = List(1);
    TVelAlarm* alarm = alarms.AddNew(8);
    alarm->EmailList().AddNew("noc@example.org");
    alarm->SMSList().AddNew("+15550100");
    alarm->Save();
    ASSERT_TRUE(alarms.Delete(alarm, false));
    for (const char* table : {"VelAlarm", "AlarmPopAlert", "EmailAlarm", "MobileAlarm"})
        EXPECT_EQ(CountRows(db.Path, table), 0) << table;
}

} // namespace
