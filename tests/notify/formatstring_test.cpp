/*
 * Checks how Expand turns a format into lines: each tag name between angle brackets is replaced by
 * a value from a tag source, and the text is split at line breaks. The cases also pin down what
 * happens with malformed or unknown tags, empty input, values that hold brackets or line breaks,
 * and very large formats. ExpandToText is checked for joining the lines into one text.
 * TMessageTags is checked for its fixed list of tag names and for matching names without regard to
 * case.
 */
#include "intake/message.h"
#include "notify/formatstring.h"
#include "notify/outmsg.h"

#include <gtest/gtest.h>

using namespace tarvex;

namespace {

// A small table of tags whose values carry brackets and line breaks.
class TFixedTags : public TTagSource {
public:
    // Answers only "A" and "Lines", in any case, and clears known for every other name.
    QString TagValue(const QString& name, bool& known) const override
    {
        known = true;
        if (name.compare("A", Qt::CaseInsensitive) == 0)
            return "<Capcode>";
        if (name.compare("Lines", Qt::CaseInsensitive) == 0)
            return "one\r\ntwo";
        known = false;
        return QString();
    }
    QStringList TagNames() const override { return {"A", "Lines"}; }
};

// The expectations below read this page as channel 2, capcode 1234567 and text "TEST".
std::unique_ptr<TVelMessage> Page()
{
    auto page = std::make_unique<TVelMessage>(2, 1234567, 1, 1200, "Pocsag", "Test", "TEST");
    return page;
}

TEST(FormatString, ExpandWithMessageTags)
{
    auto page = Page();
    struct TCase {
        const char* format;
        QStringList lines;
    } cases[] = {
        {"Ch <Channel No>: <Message Text>", {"Ch 2: TEST"}},
        {"<capcode>", {"1234567"}},
        {"<CAPCODE>", {"1234567"}},
        {"< Capcode >", {}},
        {"a<>b", {"a>b"}},
        {"a<b", {"ab"}},
        {"<Foo>", {}},
        {"<Capcode><Foo>!", {"1234567!"}},
        {"<<Capcode>>", {">"}},
        {"<Capcode", {"Capcode"}},
        {">>", {">>"}},
        {"<", {}},
        {"<>", {">"}},
        {"x<<>y", {"xy"}},
        {"", {}},
        {"<Level> <Filtered>", {"B False"}},
        {"<Send Email To>", {"None"}},
        {"line 1\r\nline 2", {"line 1", "line 2"}},
        {"a\nb\rc\r\nd", {"a", "b", "c", "d"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\n", {"a"}},
        {"\n", {""}},
        {"\r\n\r\n", {"", ""}},
    };
    for (const auto& c : cases) {
        // Starting with a stray entry shows that Expand replaces the list rather than appending to
        // it.
        QStringList lines{"left over"};
        Expand(c.format, *page, lines);
        EXPECT_EQ(lines, c.lines) << c.format;
    }
}

TEST(FormatString, HitValuesAndOtherProtocols)
{
    auto hit = Page();
    hit->Protocol = "Flex";
    hit->Filtered = true;
    // Two addresses, so the test also checks that they are joined with ", ".
    TEmailList emails(1, okFilter);
    emails.AddNew("a@b.c");
    emails.AddNew("d@e.f");
    hit->SetEmailList(&emails);
    QStringList lines;
    Expand("<Level>|<Filtered>|<Send Email To>", *hit, lines);
    EXPECT_EQ(lines, QStringList{"N/A|True|a@b.c, d@e.f"});
}

TEST(FormatString, ValuesAreInsertedVerbatim)
{
    TFixedTags tags;
    QStringList lines;
    Expand("[<a>]", tags, lines);
    // The list is reused, and each call overwrites what the previous one left.
    EXPECT_EQ(lines, QStringList{"[<Capcode>]"}) << "a value is not expanded again";
    Expand("<Lines>!", tags, lines);
    // The break inside the value ends the first line, so the "!" that follows the tag joins "two".
    EXPECT_EQ(lines, QStringList({"one", "two!"})) << "line breaks of values split too";
}

TEST(FormatString, ExpandToText)
{
    auto page = Page();
    // Every line, the last one included, ends with CRLF, even though the format used bare LF.
    EXPECT_EQ(ExpandToText("Ch <Channel No>\nCap <Capcode>\n", *page), "Ch 2\r\nCap 1234567\r\n");
    EXPECT_EQ(ExpandToText("", *page), "");
    EXPECT_EQ(ExpandToText("<nothing>", *page), "");
}

TEST(FormatString, MessageTagNames)
{
    auto page = Page();
    TMessageTags tags(*page);
    const QStringList names = tags.TagNames();
    // The count and the name at index 9 fix the order of the list.
    ASSERT_EQ(names.size(), 19);
    EXPECT_EQ(names[9], "Edited Message");
    for (const QString& name : names) {
        bool known = false;
        // Upper-casing each name shows that lookup ignores case.
        tags.TagValue(name.toUpper(), known);
        EXPECT_TRUE(known) << name.toStdString();
    }
    bool known = true;
    // Spaces around a name are not trimmed, so the name is unknown and its value is empty.
    EXPECT_EQ(tags.TagValue(" Capcode", known), "");
    EXPECT_FALSE(known);
    EXPECT_EQ(TagText("Capcode"), "<Capcode>");
}

TEST(FormatString, HugeAndPathologicalFormats)
{
    auto page = Page();
    QStringList lines;
    const QString many = QString("<Capcode>").repeated(20000);
    Expand(many, *page, lines);
    ASSERT_EQ(lines.size(), 1);
    // Every one of the 20000 tags becomes the 7-digit capcode, so the single line holds 140000
    // characters.
    EXPECT_EQ(lines[0].size(), 7 * 20000);

    Expand(QString(100000, QLatin1Char('<')), *page, lines);
    // A format made only of '<' produces no text, so the result has no lines at all.
    EXPECT_TRUE(lines.isEmpty());
    Expand(QString(100000, QLatin1Char('>')), *page, lines);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].size(), 100000);

    page->MsgText = QString(100000, QLatin1Char('x'));
    Expand("<Message Text>\n<Message Text>", *page, lines);
    ASSERT_EQ(lines.size(), 2);
    // A long value is neither cut nor split, and the line break in the format still gives two
    // lines.
    EXPECT_EQ(lines[1].size(), 100000);

    Expand(QString(50000, QLatin1Char('\n')), *page, lines);
    // Each '\n' ends one empty line and no extra line follows the last break, just as "\n" gives
    // one empty line.
    EXPECT_EQ(lines.size(), 50000);
}

} // namespace
