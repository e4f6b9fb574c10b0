/*
 * Checks two filters with gtest, each setting compared by EXPECT_EQ so that one mismatch does not
 * hide the others. Numbered settings (filter switches, popup dimensions, edit switches and texts,
 * monitor switches) are walked by index from 0 through a named last value, and each failure
 * message carries the index. The page, email and SMS lists go through ExpectSameRecipients, which
 * matches recipients by address and ignores their order.
 */
#pragma once
// Compares two filters setting by setting, everything but the id: the tests of storing,
// copying and the filter file all need it.

#include "filtering/editmsg.h"
#include "filtering/filter.h"
#include "filtering/occurrence.h"
#include "filtering/popalert.h"
#include "notify/outmsg.h"

#include <gtest/gtest.h>

namespace tarvex::test {

// The same recipients, found by address (the database keeps them in address order).
inline void ExpectSameRecipients(const TOutMsgList& a, const TOutMsgList& b)
{
    // ASSERT_EQ returns only from this helper: when the counts differ, no recipient is compared,
    // but ExpectSameFilterSettings goes on with its other checks.
    ASSERT_EQ(a.Count(), b.Count());
    for (int i = 0; i < a.Count(); ++i) {
        // Each recipient of a is looked up in b by address, not by position, so the two lists may
        // hold the same recipients in different orders.
        const auto* other = static_cast<const TOutMsg*>(b.FindByName(a.Item(i)->Address()));
        // Ends the loop at the first address that b lacks, and prints that address.
        ASSERT_NE(other, nullptr) << a.Item(i)->Address().toStdString();
        EXPECT_EQ(a.Item(i)->FormatStr(), other->FormatStr());
        EXPECT_EQ(a.Item(i)->Subject(), other->Subject());
        EXPECT_EQ(a.Item(i)->GetUsageBits(), other->GetUsageBits());
    }
}

// Every setting but the id and the popup's font style (which the filter file leaves out).
inline void ExpectSameFilterSettings(const TVelFilter& a, const TVelFilter& b)
{
    EXPECT_EQ(a.Name(), b.Name());
    EXPECT_EQ(a.FilterType(), b.FilterType());
    // Covers switch indexes 0 through fsPartialMatch inclusive; a switch numbered above
    // fsPartialMatch is not compared.
    for (int flag = 0; flag <= fsPartialMatch; ++flag)
        EXPECT_EQ(a.Flag(flag), b.Flag(flag)) << "switch " << flag;
    EXPECT_EQ(a.Occurrence(), b.Occurrence());
    EXPECT_EQ(a.SoundFile(), b.SoundFile());
    EXPECT_EQ(a.Channels(), b.Channels());
    EXPECT_EQ(a.FilterColor(), b.FilterColor());
    EXPECT_EQ(a.TextColor(), b.TextColor());
    EXPECT_EQ(a.LogicOperation(), b.LogicOperation());
    EXPECT_EQ(a.RangeType(), b.RangeType());
    EXPECT_EQ(a.PocsagLevels(), b.PocsagLevels());
    EXPECT_EQ(a.RangeFrom(), b.RangeFrom());
    EXPECT_EQ(a.RangeTo(), b.RangeTo());
    EXPECT_EQ(a.SearchType(), b.SearchType());
    EXPECT_EQ(a.SearchText(), b.SearchText());
    EXPECT_EQ(a.GetCriteriaText(), b.GetCriteriaText());
    ExpectSameRecipients(a.PageList(), b.PageList());
    ExpectSameRecipients(a.EmailList(), b.EmailList());
    ExpectSameRecipients(a.SMSList(), b.SMSList());
    const TPopAlert& p = a.PopAlert();
    const TPopAlert& q = b.PopAlert();
    EXPECT_EQ(p.Enabled(), q.Enabled());
    EXPECT_EQ(p.Title(), q.Title());
    // As with the switches, the last named index bounds each loop, here pdTimeout; the same holds
    // for efUseCase, etConcatStr and ofUseUniqueMsg below.
    for (int dim = 0; dim <= TPopAlert::pdTimeout; ++dim)
        EXPECT_EQ(p.Dim(dim), q.Dim(dim)) << "popup dimension " << dim;
    EXPECT_EQ(p.Colour(), q.Colour());
    EXPECT_EQ(p.FontColour(), q.FontColour());
    EXPECT_EQ(p.FontName(), q.FontName());
    EXPECT_EQ(p.DoFlash(), q.DoFlash());
    EXPECT_EQ(p.GetUsageBits(), q.GetUsageBits());
    EXPECT_EQ(p.FormatStr(), q.FormatStr());
    const TEditMsg& e = a.EditMsg();
    const TEditMsg& f = b.EditMsg();
    for (int flag = 0; flag <= TEditMsg::efUseCase; ++flag)
        EXPECT_EQ(e.Flag(flag), f.Flag(flag)) << "edit switch " << flag;
    EXPECT_EQ(e.ParseChar(), f.ParseChar());
    EXPECT_EQ(e.UseParts(), f.UseParts());
    for (int text = 0; text <= TEditMsg::etConcatStr; ++text)
        EXPECT_EQ(e.Text(text), f.Text(text)) << "edit text " << text;
    EXPECT_EQ(e.DeletePos(), f.DeletePos());
    EXPECT_EQ(e.DeleteNoOfChar(), f.DeleteNoOfChar());
    const TOccurrence& o = a.OccurrenceSettings();
    const TOccurrence& r = b.OccurrenceSettings();
    for (int flag = 0; flag <= TOccurrence::ofUseUniqueMsg; ++flag)
        EXPECT_EQ(o.GetFlag(flag), r.GetFlag(flag)) << "monitor switch " << flag;
    EXPECT_EQ(o.OccurrenceCount(), r.OccurrenceCount());
    EXPECT_EQ(o.OccurrenceInterval(), r.OccurrenceInterval());
    EXPECT_EQ(o.EmailSubject(), r.EmailSubject());
    EXPECT_EQ(o.FormatStr(), r.FormatStr());
}

} // namespace tarvex::test
