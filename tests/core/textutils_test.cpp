/*
 * Checks text helpers (case conversion, article choice, MD5 hex digests, ASCII-only comparison)
 * and message boxes. For the message boxes, a recording implementation is installed, its answers
 * are scripted and the captions of all boxes are read back in the order shown. It is then
 * uninstalled, so the last test meets the fallback with nothing installed.
 */
#include "core/messageboxes.h"
#include "core/textutils.h"

#include <gtest/gtest.h>

using namespace tarvex;

TEST(TextUtils, CaseHelpers)
{
    EXPECT_EQ(SentenceCase("CHANNEL"), "Channel");
    EXPECT_EQ(SentenceCase("channel"), "Channel");
    EXPECT_EQ(SentenceCase(""), "");
    // Each word gets a capital first letter and a lower-case rest, so "EMAIL" becomes "Email".
    EXPECT_EQ(TitleCase("pager id"), "Pager Id");
    EXPECT_EQ(TitleCase("EMAIL ADDRESS"), "Email Address");
}

TEST(TextUtils, ArticleBeforeTheWord)
{
    // "user" takes "a" although it starts with a vowel letter, so the choice does not rest on the
    // first letter alone. An empty word still gets "a" and its space.
    struct TCase {
        const char* word;
        const char* expected;
    } cases[] = {{"alarm", "an alarm"}, {"Event", "an Event"}, {"item", "an item"},
                 {"owner", "an owner"}, {"user", "a user"},    {"channel", "a channel"},
                 {"", "a "}};
    for (const auto& c : cases)
        EXPECT_EQ(WithArticle(c.word), c.expected) << c.word;
}

TEST(TextUtils, Md5MatchesRfc1321Vectors)
{
    EXPECT_EQ(Md5Hex(QString()), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex(QStringLiteral("abc")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Md5Hex(QStringLiteral("message digest")), "f96b697d7cb7938d525a2f31aaf161d0");
}

TEST(TextUtils, AsciiComparisonFoldsOnlyAsciiLetters)
{
    EXPECT_TRUE(SameTextAscii("Admin", "aDMIN"));
    EXPECT_FALSE(SameTextAscii("Admin", "Admins"));
    // Non-ASCII letters are compared exactly, so Ä and ä differ.
    EXPECT_FALSE(SameTextAscii(QString::fromUtf8("Äb"), QString::fromUtf8("äb")));
}

TEST(MessageBoxes, CaptionsAndRecordedAnswers)
{
    TRecordingMessageBoxes boxes;
    InstallMessageBoxes(&boxes);
    boxes.SetDefaultAnswer(TBoxAnswer::No);
    // Queued answers are used first, one per box. Once the queue is empty the default No answers,
    // so the second ConfirmDelete and the Confirm below get No.
    boxes.QueueAnswer(TBoxAnswer::Yes);
    EXPECT_TRUE(ConfirmDelete("first"));
    EXPECT_FALSE(ConfirmDelete("second"));
    MessageBoxes().Error("bad");
    MessageBoxes().Warning("careful");
    MessageBoxes().Info("fyi");
    EXPECT_EQ(MessageBoxes().Confirm("sure?"), TBoxAnswer::No);
    // Uninstalling here leaves the next test with the headless fallback.
    InstallMessageBoxes(nullptr);

    QStringList captions;
    for (const auto& box : boxes.Shown())
        captions << box.Caption;
    EXPECT_EQ(captions, QStringList({"Tarvex Delete", "Tarvex Delete", "Tarvex Error",
                                     "Tarvex Warning", "Tarvex Info", "Tarvex Confirm"}));
}

TEST(MessageBoxes, HeadlessFallbackAnswersSafely)
{
    EXPECT_FALSE(MessageBoxes().Delete("remove?"));
    EXPECT_EQ(MessageBoxes().Confirm("go?"), TBoxAnswer::Cancel);
}
