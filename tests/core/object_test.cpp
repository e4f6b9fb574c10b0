/*
 * Checks TVelObjectList and its id-keyed objects: making objects and the messages for incomplete
 * or duplicate ones, confirmation of deletes through recorded message boxes, save calls driven by
 * the new and modified flags, sorting, enumeration, and id lookup. The local types add an object
 * whose id can change and a list that accepts repeated ids. ScanForId and ScanForFreeId walk the
 * list one item at a time, and the last tests compare FindById and NextFreeId with these walks
 * after every change.
 */
#include "core/exceptions.h"
#include "core/messageboxes.h"
#include "support/testobjects.h"

#include <gtest/gtest.h>

using namespace tarvex;
using namespace tarvex::test;

namespace {

// An id-keyed object of any kind word.
struct TKindedObject : TVelObjectId {
    // The storage overrides do nothing, so only the base class's construction and list behaviour
    // is under test.
    TKindedObject(const QString& kind, int id, TVelObjectList* owner)
        : TVelObjectId(kind, id, owner) {}
    void Insert() override {}
    void Update() override {}
    void Delete() override {}
    void Load() override {}
    void CopyFrom(const TVelObject&) override {}
};

// An object whose id can change after it was made.
struct TRenamable : TKindedObject {
    TRenamable(int id, TVelObjectList* owner)
        : TKindedObject(QStringLiteral("channel"), id, owner) {}
    // Changes the id while the object is in a list; the list's id lookup has to notice.
    void ChangeId(int id) { SetId(id); }
};

// A list that takes any number of objects of one id, as the recipient lists of one owner do.
struct TSharedIdList : TVelObjectList {
    TSharedIdList() : TVelObjectList(QStringLiteral("Items")) {}
    // Reporting no duplicates lets the list hold several objects with the same id, so FindById has
    // to choose among them.
    bool Exists(const TVelObject&) const override { return false; }
    QString DuplicateText(const TVelObject&) const override { return QString(); }
    TRenamable* Append(int id)
    {
        // The returned pointer belongs to the list and stays valid until the object is removed,
        // extracted or cleared.
        auto object = std::make_unique<TRenamable>(id, this);
        TRenamable* raw = object.get();
        Add(std::move(object));
        return raw;
    }
};

// The first object of the id in list order, looked for one by one.
TVelObject* ScanForId(const TVelObjectList& list, int id)
{
    for (int i = 0; i < list.Count(); ++i) {
        if (list.Items(i)->Id() == id)
            return list.Items(i);
    }
    return nullptr;
}

// The smallest id from 1 up that no object uses: ids 1, 2 and 4 give 3.
int ScanForFreeId(const TVelObjectList& list)
{
    int id = 1;
    while (ScanForId(list, id))
        ++id;
    return id;
}

class ObjectListTest : public testing::Test {
protected:
    // The recording boxes answer Delete's confirmation with queued answers; TearDown uninstalls
    // them before the fixture member that holds them is destroyed.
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

// The article follows the kind word, so "alarm" gets "an". Id 0 and a negative id both count as
// missing, and a null owner fails even when the id is valid.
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

    // Add takes an rvalue reference, so when it throws the object is still owned by duplicate.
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

// Name lookup and the duplicate check ignore letter case. AddNew assigns ids 1 and 2 in order, and
// an empty name is refused as incomplete.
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
    // Answering No leaves the list as it was and calls nothing on the object. The text names the
    // kind and the name and ends its first line with CRLF.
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
    // Deleting null shows no box. With confirmation off no box is shown, and deleting the same id
    // a second time returns false.
    EXPECT_FALSE(channels.Delete(nullptr, true));
    EXPECT_TRUE(boxes.Shown().empty());
    channels.AddNew<TTestChannel>(1);
    EXPECT_TRUE(channels.DeleteById(1, false));
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_FALSE(channels.DeleteById(1, false));
}

TEST_F(ObjectListTest, SaveFollowsTheStorageFlags)
{
    // The first Save inserts and the second does nothing. Setting the name it already has does not
    // mark the object modified, so only the rename to "North" leads to Update.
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
    // Index 0 reads true from construction. Index 7 lies past the flags, so setting it has no
    // effect and reading it gives false.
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
    // Sorting by id turns the order 2, 1 into 1, 2, so Items(1) is the channel with id 2.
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
    // Load reports its progress once, with the list's caption, "Loading Channels...".
    channels.Load([&](const QString& text) { reported << text; });
    EXPECT_EQ(reported, QStringList({"Loading Channels..."}));
}

TEST_F(ObjectListTest, IdLookupFollowsRenamesRemovalsAndClearing)
{
    auto made = std::make_unique<TRenamable>(1, &channels);
    TRenamable* first = made.get();
    channels.Add(std::move(made));
    made = std::make_unique<TRenamable>(2, &channels);
    TRenamable* second = made.get();
    channels.Add(std::move(made));

    // After the rename, id 1 is free and 5 is taken. Once 1 is filled again, ids 1, 2 and 5 are in
    // use, so NextFreeId gives 3.
    first->ChangeId(5);
    EXPECT_EQ(channels.FindById(1), nullptr);
    EXPECT_EQ(channels.FindById(5), first);
    EXPECT_EQ(channels.NextFreeId(), 1);
    EXPECT_THROW(channels.AddNew<TTestChannel>(5), EVelDuplicateObject);
    TVelObject* again = channels.AddNew<TTestChannel>(1);
    EXPECT_EQ(channels.FindById(1), again);
    EXPECT_EQ(channels.NextFreeId(), 3);

    // Out of the list an object's id is its own business; back in, it counts again.
    std::unique_ptr<TVelObject> taken = channels.Extract(second);
    EXPECT_EQ(channels.FindById(2), nullptr);
    static_cast<TRenamable*>(taken.get())->ChangeId(7);
    EXPECT_EQ(channels.FindById(7), nullptr);
    channels.Add(std::move(taken));
    EXPECT_EQ(channels.FindById(7), second);

    EXPECT_EQ(channels.Remove(first), 0);
    EXPECT_EQ(channels.FindById(5), nullptr);
    // Name matching ignores case, and a renamed id keeps the default name it was given at
    // construction, "Channel 2".
    EXPECT_EQ(channels.FindByIdAndName(7, QStringLiteral("CHANNEL 2")), second);
    EXPECT_EQ(channels.FindByIdAndName(7, QStringLiteral("Channel 7")), nullptr);
    TVelObject* readded = channels.AddNew<TTestChannel>(5);
    EXPECT_EQ(channels.FindById(5), readded);

    // Clear empties the lookup as well, so id 5 can be used again afterwards.
    channels.Clear();
    for (int id : {1, 5, 7})
        EXPECT_EQ(channels.FindById(id), nullptr) << id;
    EXPECT_EQ(channels.NextFreeId(), 1);
    EXPECT_EQ(channels.FindById(5), nullptr);
    EXPECT_EQ(channels.AddNew<TTestChannel>(5)->Id(), 5);
}

TEST_F(ObjectListTest, SharedIdsFindTheFirstInListOrder)
{
    TSharedIdList list;
    TRenamable* a = list.Append(4);
    TRenamable* b = list.Append(4);
    TRenamable* c = list.Append(4);
    EXPECT_EQ(list.FindById(4), a);
    list.Remove(a);
    EXPECT_EQ(list.FindById(4), b);
    // Sorting by address in descending order makes the order depend on memory, so the test reads
    // the new first item from the list instead of assuming it.
    list.Sort([](const TVelObject& x, const TVelObject& y) { return &x > &y; });
    EXPECT_EQ(list.FindById(4), list.Items(0)) << "sorting decides which comes first";
    TVelObject* front = list.Items(0);
    TRenamable* back = front == b ? c : b;
    back->ChangeId(9);
    EXPECT_EQ(list.FindById(4), front);
    back->ChangeId(4);
    EXPECT_EQ(list.FindById(4), front) << "a later object that takes the id stays behind";
    front->SetName(QStringLiteral("Front"));
    // Among objects that share an id, the name picks the match, even when it is not the first in
    // list order.
    EXPECT_EQ(list.FindByIdAndName(4, back->Name()), back);
    static_cast<TRenamable*>(front)->ChangeId(1);
    EXPECT_EQ(list.FindById(4), back);
    static_cast<TRenamable*>(front)->ChangeId(4);
    EXPECT_EQ(list.FindById(4), front) << "an earlier object that takes the id comes first";
}

// Every change of a list, in a long mixed sequence, against a lookup that walks the list.
TEST_F(ObjectListTest, IdLookupAgreesWithAWalkThroughTheList)
{
    TSharedIdList list;
    std::vector<std::unique_ptr<TVelObject>> outside;
    // A fixed linear congruential sequence makes every run take the same steps, so a failing step
    // number can be reproduced.
    unsigned seed = 12345;
    const auto next = [&seed](unsigned range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    for (int step = 0; step < 3000; ++step) {
        const unsigned action = next(100);
        // Out of 100: 35 append, 20 rename, 15 remove, 10 extract and rename, 8 re-add when
        // something is outside (otherwise they sort), 9 sort and 3 clear. An empty list always
        // appends.
        if (action < 35 || list.IsEmpty()) {
            list.Append(1 + int(next(12)));
        } else if (action < 55) {
            static_cast<TRenamable*>(list.Items(int(next(unsigned(list.Count())))))
                ->ChangeId(1 + int(next(12)));
        } else if (action < 70) {
            list.Remove(list.Items(int(next(unsigned(list.Count())))));
        } else if (action < 80) {
            outside.push_back(list.Extract(list.Items(int(next(unsigned(list.Count()))))));
            static_cast<TRenamable*>(outside.back().get())->ChangeId(1 + int(next(12)));
        } else if (action < 88 && !outside.empty()) {
            list.Add(std::move(outside.back()));
            outside.pop_back();
        } else if (action < 97) {
            list.Sort([](const TVelObject& x, const TVelObject& y) {
                return x.Name().size() + (x.Id() % 3) < y.Name().size() + (y.Id() % 3);
            });
        } else {
            list.Clear();
        }
        // Ids 1 to 12 are the only ones used, so asking for 0 and 13 checks that ids which were
        // never used find nothing.
        for (int id = 0; id <= 13; ++id)
            ASSERT_EQ(list.FindById(id), ScanForId(list, id)) << "step " << step << " id " << id;
        ASSERT_EQ(list.NextFreeId(), ScanForFreeId(list)) << "step " << step;
    }
}

} // namespace
