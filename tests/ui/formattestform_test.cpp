// The preview window of format strings and the sample hit that filter previews expand against.

#include "filtering/filter.h"
#include "filtering/occurrence.h"
#include "ui/formattestform.h"

#include <QLineEdit>
#include <gtest/gtest.h>

namespace tarvex {
namespace {

// Each owner kind and message kind pair has its own caption; omkSMS reads as "Mobile".
TEST(FormatTest, CaptionsNameTheOwnerAndTheKindOfMessage)
{
    struct TCase {
        int OwnerKind;
        int Kind;
        const char* Caption;
    } const cases[] = {
        {okFilter, omkEmail, "Filter Email Format"}, {okFilter, omkPage, "Filter Page Format"},
        {okFilter, omkSMS, "Filter Mobile Format"},  {okAlarm, omkEmail, "Alarm Email Format"},
        {okAlarm, omkPage, "Alarm Page Format"},     {okAlarm, omkSMS, "Alarm Mobile Format"},
        {okReport, omkEmail, "Report Email Format"}};
    for (const TCase& c : cases)
        EXPECT_EQ(FormatTestCaption(c.OwnerKind, c.Kind), c.Caption);
}

TEST(FormatTest, TheSampleHitCarriesTheFiltersIdentityAndRecipients)
{
    TVelFilters filters(nullptr);
    // Id 7 is what the <Filter Id> tag must expand to.
    TVelFilter* filter = filters.AddNew(7, ftText);
    filter->SetName("Smoke");
    filter->SetSearchText("smoke");
    filter->SetFlag(fsEmail, true);
    filter->EmailList().AddNew("ops@x.org");
    filter->EmailList().AddNew("chief@x.org");

    // "Mobile" goes into the sample message text, as the second expansion shows.
    const TSampleHit hit(*filter, "Mobile");
    QStringList lines;
    Expand("<Channel No>|<Capcode>|<Level>|<Baud>|<Protocol>|<Capcode Id>|<Filtered>|<Filter Id>|"
           "<Filter Name>|<Filter Type>|<Send Email To>|<Send SMS To>",
           hit, lines);
    // Besides the fixed sample values, the recipients are joined with ", ", and a kind with no
    // recipients reads "None".
    EXPECT_EQ(lines, QStringList("1|1234567|B|57|Pocsag|Test|True|7|Smoke|Text Filter|"
                                 "ops@x.org, chief@x.org|None"));
    // The same lines list is reused, and the expected single line shows that Expand replaces its
    // content rather than appending.
    Expand("<Message Text>", hit, lines);
    EXPECT_EQ(lines, QStringList("Mobile test message for \"Smoke\" filter"));
    EXPECT_EQ(hit.TagNames().size(), 19);
}

TEST(FormatTest, TheWindowShowsTheTextAndOnlyEmailsTheirSubject)
{
    // The trailing true shows the subject field; the page window below omits it and leaves the
    // field hidden.
    TfrmFormatTest mail(nullptr, "Filter Email Format", {"one", "two"}, "Hit", true);
    mail.show();
    EXPECT_EQ(mail.objectName(), "TfrmFormatTest");
    EXPECT_EQ(mail.windowTitle(), "Tarvex - Filter Email Format");
    // The lines are joined with \n in the text.
    EXPECT_EQ(mail.Text(), "one\ntwo");
    EXPECT_EQ(mail.Subject(), "Hit");
    EXPECT_TRUE(mail.findChild<QLineEdit*>("edtSubject")->isVisible());

    TfrmFormatTest page(nullptr, "Alarm Page Format", {"one"});
    page.show();
    // isVisible is only meaningful after show(), which is why both windows are shown first.
    EXPECT_FALSE(page.findChild<QLineEdit*>("edtSubject")->isVisible());
}

TEST(FormatTest, LineBreaksOfFormatStringsSurviveTheEditor)
{
    // CRLF and a lone CR both become \n in the editor, and leaving the editor gives CRLF back, so
    // a CRLF string round-trips unchanged.
    EXPECT_EQ(FormatToEditor("a\r\nb\rc"), "a\nb\nc");
    EXPECT_EQ(FormatFromEditor("a\nb"), "a\r\nb");
    EXPECT_EQ(FormatFromEditor(FormatToEditor("x\r\ny")), "x\r\ny");
}

} // namespace
} // namespace tarvex
