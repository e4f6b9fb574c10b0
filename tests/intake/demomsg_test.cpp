// The demo generator: what it makes of its file, its channels, capcodes and settings. Run is
// called on the test's thread; the callback stops it after the pages a case needs.

#include "core/messageboxes.h"
#include "intake/demomsg.h"
#include "store/dataaccess.h"
#include "store/folders.h"

#include <QFile>
#include <gtest/gtest.h>
#include <set>

using namespace tarvex;

namespace {

// One call of Run's callback, kept so each case can inspect the values after the run has ended.
struct TPage {
    int channelCode, capcode, level, baudRate;
    QString capcodeId, protocolId, text;
};

class DemoMsgTest : public testing::Test {
protected:
    // The generator's message boxes go to the recording fake, so warnings and errors can be
    // counted and read instead of shown. TearDown removes it before the boxes member is destroyed.
    void SetUp() override { InstallMessageBoxes(&boxes); }
    void TearDown() override { InstallMessageBoxes(nullptr); }

    QString WriteFile(const QByteArray& content, const QString& name = QStringLiteral("demo.txt"))
    {
        const QString path = THomeFolder::Path() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // A sequential generator without pauses on the file.
    std::unique_ptr<TDemoMsg> Generator(const QByteArray& content)
    {
        auto demo = std::make_unique<TDemoMsg>();
        // SetDemoFile succeeds only for an existing file, as the missing-file case further down
        // shows.
        EXPECT_TRUE(demo->SetDemoFile(WriteFile(content)));
        demo->SetMsgTimeDelay(0);
        demo->SetRandomChannel(false);
        boxes.ClearShown(); // the missing default file of a new home
        return demo;
    }

    // Runs until count pages came; false when Run ended by itself.
    bool Take(TDemoMsg& demo, int count, std::vector<TPage>& pages)
    {
        pages.clear();
        // Stop is called from inside the callback, on Run's own thread, on the page that reaches
        // count. Callers can then rely on getting exactly count pages.
        return demo.Run([&](int channelCode, int capcode, int level, int baudRate,
                            const QString& capcodeId, const QString& protocolId,
                            const QString& text) {
            pages.push_back({channelCode, capcode, level, baudRate, capcodeId, protocolId, text});
            if (int(pages.size()) == count)
                demo.Stop();
        });
    }

    static QStringList Texts(const std::vector<TPage>& pages)
    {
        QStringList texts;
        for (const TPage& page : pages)
            texts << page.text;
        return texts;
    }

    TRecordingMessageBoxes boxes;
};

TEST_F(DemoMsgTest, ChannelsInTurnWithTheirProtocolsAndLevels)
{
    auto demo = Generator("one\n");
    demo->SetBaudRate(1200);
    std::vector<TPage> pages;
    ASSERT_TRUE(Take(*demo, 5, pages));
    // Channel codes 128 to 131 come in turn with protocol ids 1, 2, 4 and 1. Only protocol id 1
    // pages carry a level from 0 to 3; the others carry -1.
    struct TExpected {
        int channelCode;
        const char* protocolId;
        bool pocsag;
    } expected[] = {
        {128, "1", true}, {129, "2", false}, {130, "4", false}, {131, "1", true}, {128, "1", true}};
    ASSERT_EQ(pages.size(), std::size(expected));
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].channelCode, expected[i].channelCode) << i;
        EXPECT_EQ(pages[i].protocolId, expected[i].protocolId) << i;
        if (expected[i].pocsag) {
            EXPECT_GE(pages[i].level, 0);
            EXPECT_LE(pages[i].level, 3);
        } else {
            EXPECT_EQ(pages[i].level, -1);
        }
        EXPECT_EQ(pages[i].baudRate, 1200);
        EXPECT_EQ(pages[i].capcodeId, "Demo");
        EXPECT_GE(pages[i].capcode, 1000000);
        EXPECT_LT(pages[i].capcode, 3000000);
    }
    // The channel counter carries on from run to run.
    ASSERT_TRUE(Take(*demo, 2, pages));
    EXPECT_EQ(pages[0].channelCode, 129);
    EXPECT_EQ(pages[1].channelCode, 130);
}

TEST_F(DemoMsgTest, FileLinesBecomeTextsByMessageLength)
{
    // Worked cases show how file lines become texts. Blank or whitespace-only lines are skipped.
    // Up to msgLength lines are joined with one space and the result is trimmed only at its ends,
    // so " a " and " b " become "a   b". A text also ends at the end of the file, and reading then
    // starts again from the top. For example, "a\n\nb\nc\n" with length 2 gives "a b", "c", "a b".
    struct TCase {
        QByteArray file;
        int msgLength;
        int pages;
        QStringList texts;
    } cases[] = {
        {"a\n\nb\nc\n", 2, 3, {"a b", "c", "a b"}}, {"a\n\nb\nc\n", 1, 4, {"a", "b", "c", "a"}},
        {"a\nb\nc\n\n\n", 2, 2, {"a b", "c"}},      {"  a \t\n\r\nb\r\n", 1, 2, {"a", "b"}},
        {" a \n b \n", 3, 2, {"a   b", "a   b"}},
    };
    // Each case gets a fresh generator, so the texts always start from the first line of its file.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        auto demo = Generator(c.file);
        demo->SetMsgLength(c.msgLength);
        std::vector<TPage> pages;
        ASSERT_TRUE(Take(*demo, c.pages, pages));
        EXPECT_EQ(Texts(pages), c.texts);
    }
}

TEST_F(DemoMsgTest, ALongLineIsReadWithABoundAndTheLinesAfterItStay)
{
    // 10 MB on one line once made every page 10 MB long.
    QByteArray file = "first\n" + QByteArray(10 * 1024 * 1024, 'x') + "\nlast\n";
    auto demo = Generator(file);
    std::vector<TPage> pages;
    ASSERT_TRUE(Take(*demo, 4, pages));
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages[0].text, "first");
    // Only MaxLineBytes of the long line become a text. The rest of that line is dropped rather
    // than turned into further pages, because the next text is "last".
    EXPECT_EQ(pages[1].text, QString(TDemoText::MaxLineBytes, 'x'));
    EXPECT_EQ(pages[2].text, "last");
    EXPECT_EQ(pages[3].text, "first");
}

TEST_F(DemoMsgTest, CapcodesComeFromTheRangeAndNeverTheAlarmCapcodeWithoutAnInterval)
{
    auto demo = Generator("x\n");
    // The range 5 to 6 excludes its end, so only capcode 5 can come. With interval 0, neither
    // alarm capcode set here, 5 or 1234567, is expected to appear as an extra alarm page.
    demo->SetAlarmInterval(0);
    demo->SetAlarmCap(5);
    ASSERT_TRUE(demo->SetCapsRange(5, 6));
    demo->SetAlarmCap(1234567);
    std::vector<TPage> pages;
    ASSERT_TRUE(Take(*demo, 200, pages));
    for (const TPage& page : pages)
        ASSERT_EQ(page.capcode, 5);

    // Over 400 random-channel pages all four channel codes are expected to appear, and capcodes
    // stay from 10 up to but not including 20.
    demo->SetRandomChannel(true);
    ASSERT_TRUE(demo->SetCapsRange(10, 20));
    ASSERT_TRUE(Take(*demo, 400, pages));
    std::set<int> channels;
    for (const TPage& page : pages) {
        ASSERT_GE(page.capcode, 10);
        ASSERT_LT(page.capcode, 20);
        channels.insert(page.channelCode);
    }
    EXPECT_EQ(channels, (std::set<int>{128, 129, 130, 131}));
}

TEST_F(DemoMsgTest, RefusedSettingsKeepTheirOldValues)
{
    auto demo = Generator("x\n");
    ASSERT_TRUE(demo->SetCapsRange(100, 200));
    struct TCase {
        int from, to;
        const char* warning;
    } cases[] = {
        {0, 5, "Start of the range must be greater than \"0\"."},
        {-3, 0, "Start of the range must be greater than \"0\"."},
        {5, 0, "End of the range must be greater than \"0\"."},
        {10, 10, "End of the range must be greater than start of the range"},
        {11, 10, "End of the range must be greater than start of the range"},
    };
    // Each refused range shows exactly one warning and keeps 100 to 200: start must be above 0,
    // end must be above 0, and end must exceed start.
    for (const TCase& c : cases) {
        boxes.ClearShown();
        EXPECT_FALSE(demo->SetCapsRange(c.from, c.to));
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Warning);
        EXPECT_EQ(boxes.Shown()[0].Text, c.warning);
        EXPECT_EQ(demo->CapsFrom(), 100);
        EXPECT_EQ(demo->CapsTo(), 200);
    }

    // Message length is clamped instead of refused: 9 is stored as 5, 0 and -2 as 1, and 3 stays
    // 3.
    for (auto [asked, stored] : {std::pair{9, 5}, {0, 1}, {-2, 1}, {3, 3}}) {
        demo->SetMsgLength(asked);
        EXPECT_EQ(demo->MsgLength(), stored);
    }

    const QString file = demo->DemoFile();
    boxes.ClearShown();
    const QString missing = THomeFolder::Path() + QStringLiteral("/missing.txt");
    // A missing file shows one error naming it and leaves the previously chosen file in place.
    EXPECT_FALSE(demo->SetDemoFile(missing));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Error);
    EXPECT_EQ(boxes.Shown()[0].Text, "Demo File \"" + missing +
                                         "\" not found.\r\nGo to \"Settings|Set Demo\" and set "
                                         "another Demo File");
    EXPECT_EQ(demo->DemoFile(), file);
}

TEST_F(DemoMsgTest, AFileWithoutLinesEndsTheRunAtOnce)
{
    // An empty file or one holding only blank lines yields no text, so Run ends by itself without
    // a single callback.
    for (const QByteArray& content : {QByteArray(), QByteArray("\n\n\n")}) {
        auto demo = Generator(content);
        std::vector<TPage> pages;
        EXPECT_FALSE(Take(*demo, 1, pages));
        EXPECT_TRUE(pages.empty());
    }
    auto demo = Generator("x\n");
    demo->SetMsgLength(1);
    // Removing the chosen file makes Run end by itself too, without any box being shown.
    QFile::remove(demo->DemoFile()); // gone since it was chosen
    std::vector<TPage> pages;
    EXPECT_FALSE(Take(*demo, 1, pages));
    EXPECT_TRUE(boxes.Shown().empty()) << "nothing is shown";
}

TEST_F(DemoMsgTest, SettingsRoundTripThroughTheSettingsFile)
{
    auto demo = Generator("x\n");
    demo->SetMsgTimeDelay(250);
    ASSERT_TRUE(demo->SetCapsRange(7, 70));
    demo->SetAlarmCap(4242);
    demo->SetAlarmInterval(30);
    demo->SetRandomChannel(false);
    demo->SetDoSaveDemo(true);
    demo->SetMsgLength(3);
    // A default-constructed TDemoMsg reads the saved values back. The demo file path is stored
    // under "Files" / "DemoFile".
    demo->SaveSettings();

    TDemoMsg loaded;
    EXPECT_EQ(loaded.DemoFile(), demo->DemoFile());
    EXPECT_EQ(loaded.MsgTimeDelay(), 250);
    EXPECT_EQ(loaded.CapsFrom(), 7);
    EXPECT_EQ(loaded.CapsTo(), 70);
    EXPECT_EQ(loaded.AlarmCap(), 4242);
    EXPECT_EQ(loaded.AlarmInterval(), 30);
    EXPECT_FALSE(loaded.RandomChannel());
    EXPECT_TRUE(loaded.DoSaveDemo());
    EXPECT_EQ(loaded.MsgLength(), 3);
    EXPECT_EQ(TDataAccess::ReadString("Files", "DemoFile", QString()), demo->DemoFile());
}

} // namespace
