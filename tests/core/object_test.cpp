#include "core/exceptions.h"
#include "core/messageboxes.h"
#include "support/testobjects.h"

#include <gtest/gtest.h>

using namespace tarvex;
using namespace tarvex::test;

namespace {

// An id-keyed object of any kind word.
struct TKindedObject : TVelObjectId {
    TKindedObject(const QString& kind, int id, TVelObjectList* owner)
        : TVelObjectId(kind, id, owner) {}
    void Insert() override {}
    void Update() override {}
    void Delete() override {}
    void Load() override {}
    void CopyFrom(const TVelObject&) override {}
};

class ObjectListTest : public testing::Test {
protected:
    void SetUp() override { InstallMessageBoxes(&boxes); }
    void TearDown() override { InstallMessageBoxes(nullptr); }

    TRecordingMessageBoxes boxes;
    TTestChannels channels;
};

TEST_F(ObjectListTest, NextFreeIdFillsTheFirstGap)
{
    EXPECT_EQ(channels.NextFreeId(), 1);
    for (int id : {1, 2, 4})
        channels.AddNew<TTestChannel>(id);
    EXPECT_EQ(channels.NextFreeId(), 3);
}

TEST_F(ObjectListTest, KeyedConstructionSetsDefaultNameAndNewFlag)
{
    auto* channel = channels.AddNew<TTestChannel>(2);
    EXPECT_EQ(channel->Name(), "Channel 2");
    EXPECT_EQ(channel->TypeName(), "channel");
    EXPECT_TRUE(channel->IsNew());
    EXPECT_FALSE(channel->IsModified());
    EXPECT_EQ(channel->Owner(), &channels);
}

TEST_F(ObjectListTest, IncompleteConstructionNamesTheKindWithItsArticle)
{
    struct TCase {
        const char* typeName;
        int id;
        bool withOwner;
        const char* message;
    };
    const TCase cases[] = {
        {"channel", 0, true, "Could not create a channel without id"},
        {"alarm", -3, true, "Could not create an alarm without id"},
        {"user", 1, false, "Could not create a user without an owner"},
    };
    for (const auto& c : cases) {
        try {
            TKindedObject object(QString::fromLatin1(c.typeName), c.id,
                                 c.withOwner ? &channels : nullptr);
            ADD_FAILURE() << "no exception for " << c.typeName;
        } catch (const EVelIncompleteObject& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.message));
        }
    }
}

TEST_F(ObjectListTest, DuplicateIdRaisesAndLeavesTheListUnchanged)
{
    channels.AddNew<TTestChannel>(2);
    try {
        channels.AddNew<TTestChannel>(2);
        FAIL() << "no exception";
    } catch (const EVelDuplicateObject& e) {
        EXPECT_EQ(e.Message(), "Channel with the ID \"2\" already exists");
    }
    EXPECT_EQ(channels.Count(), 1);

    std::unique_ptr<TVelObject> duplicate = std::make_unique<TTestChannel>(2, &channels);
    EXPECT_THROW(channels.Add(std::move(duplicate)), EVelDuplicateObject);
    EXPECT_NE(duplicate, nullptr) << "a refused object stays with the caller";
}

TEST_F(ObjectListTest, AddNullAndOutOfRangeItems)
{
    EXPECT_EQ(channels.Add(nullptr), -1);
    channels.AddNew<TTestChannel>(1);
    EXPECT_EQ(channels.Items(-1), nullptr);
    EXPECT_EQ(channels.Items(channels.Count()), nullptr);
    EXPECT_NE(channels.Items(0), nullptr);
}

TEST_F(ObjectListTest, NameKeyedListsIgnoreLetterCase)
{
    TTestUsers users;
    auto* admin = users.AddNew<TTestUser>(QStringLiteral("Admin"));
    EXPECT_EQ(admin->Id(), 1);
    EXPECT_EQ(users.FindByName(QStringLiteral("ADMIN")), admin);
    try {
        users.AddNew<TTestUser>(QStringLiteral("admin"));
        FAIL() << "no exception";
    } catch (const EVelDuplicateObject& e) {
        EXPECT_EQ(e.Message(), "User with the name \"admin\" already exists");
    }
    EXPECT_EQ(users.Count(), 1);
    EXPECT_EQ(users.AddNew<TTestUser>(QStringLiteral("Bob"))->Id(), 2);
    EXPECT_THROW(users.AddNew<TTestUser>(QString()), EVelIncompleteObject);
}

TEST_F(ObjectListTest, DeleteAsksWithTheKindAndNameAndHonoursTheAnswer)
{
    auto* channel = channels.AddNew<TTestChannel>(3);
    boxes.QueueAnswer(TBoxAnswer::No);
    EXPECT_FALSE(channels.Delete(channel, true));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Caption, "Tarvex Delete");
    EXPECT_EQ(boxes.Shown()[0].Text,
              "Channel \"Channel 3\" will be removed permanently.\r\nDelete anyway?");
    EXPECT_EQ(channels.Count(), 1);
    EXPECT_TRUE(channel->Calls.isEmpty());

    boxes.QueueAnswer(TBoxAnswer::Yes);
    EXPECT_TRUE(channels.DeleteById(3, true));
    EXPECT_EQ(channels.Count(), 0);
}

TEST_F(ObjectListTest, DeleteWithoutConfirmationAndOfNothing)
{
    EXPECT_FALSE(channels.Delete(nullptr, true));
    EXPECT_TRUE(boxes.Shown().empty());
    channels.AddNew<TTestChannel>(1);
    EXPECT_TRUE(channels.DeleteById(1, false));
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_FALSE(channels.DeleteById(1, false));
}

TEST_F(ObjectListTest, SaveFollowsTheStorageFlags)
{
    auto* channel = channels.AddNew<TTestChannel>(1);
    channel->Save();
    channel->Save();
    channel->SetName(QStringLiteral("Channel 1"));
    channel->Save();
    channel->SetName(QStringLiteral("North"));
    EXPECT_TRUE(channel->IsModified());
    channel->Save();
    EXPECT_EQ(channel->Calls, QStringList({"Insert", "Update"}));
    EXPECT_FALSE(channel->IsNew());
    EXPECT_FALSE(channel->IsModified());
}

TEST_F(ObjectListTest, FlagsByIndex)
{
    auto* channel = channels.AddNew<TTestChannel>(1);
    channel->SetStorageFlag(1, true);
    channel->SetStorageFlag(7, true);
    EXPECT_TRUE(channel->StorageFlag(0));
    EXPECT_TRUE(channel->StorageFlag(1));
    EXPECT_FALSE(channel->StorageFlag(7));
    channel->SetFlags(false, false);
    EXPECT_FALSE(channel->StorageFlag(0) || channel->StorageFlag(1));
}

TEST_F(ObjectListTest, EnumeratorAndDescribe)
{
    auto empty = channels.GetEnumerator();
    EXPECT_FALSE(empty.MoveNext());

    channels.AddNew<TTestChannel>(2);
    channels.AddNew<TTestChannel>(1);
    channels.Sort([](const TVelObject& a, const TVelObject& b) { return a.Id() < b.Id(); });
    auto walk = channels.GetEnumerator();
    QList<int> ids;
    while (walk.MoveNext())
        ids << walk.Current()->Id();
    EXPECT_EQ(ids, QList<int>({1, 2}));

    QStringList lines;
    channels.Items(1)->Describe(lines);
    EXPECT_EQ(lines, QStringList({"Channel Id: 2", "Channel Name: Channel 2"}));
}

TEST_F(ObjectListTest, LoadReportsProgressWithTheCaption)
{
    QStringList reported;
    channels.Load([&](const QString& text) { reported << text; });
    EXPECT_EQ(reported, QStringList({"Loading Channels..."}));
}

} // namespace
