/*
 * Checks the failed e-mail log. Each failure becomes one entry with its recipient, subject, server
 * reply and retry note on lines of their own, and line breaks in the subject are written as
 * escapes. The log also rotates across numbered files.
 */
#include "logs/emaillog.h"
#include "support/logfiles.h"

#include <gtest/gtest.h>

using namespace tarvex;

namespace {

TEST(EmailLog, OneEntryPerFailureWithEveryFieldOnItsOwnLine)
{
    TEmailLog log;
    EXPECT_EQ(log.TitleName(), "Email Log");
    EXPECT_TRUE(log.LogFileName().endsWith("/Logs/EmailLog1.txt"));
    EXPECT_EQ(test::AddAndRead(log,
                               [&] {
                                   log.AddFailure("ops@test.example", "Fire at\r\nthe depot",
                                                  "451 4.3.0 Try again later",
                                                  "retried in 1 s (trial 1 of 3)");
                               }),
              "Email No: 1 (<T>)\r\nTo: ops@test.example\r\nSubject: Fire at\\r\\nthe depot\r\n"
              "Server: 451 4.3.0 Try again later\r\nRetry: retried in 1 s (trial 1 of 3)\r\n\r\n");
}

TEST(EmailLog, RotatesLikeTheOtherLogs)
{
    TEmailLog log;
    log.SetMaxItems(2);
    log.SetMaxFiles(2);
    for (int i = 0; i < 3; ++i)
        log.AddFailure("ops@test.example", QString::number(i), "554", "not retried");
    // With two items per file, the third failure opens file 2, which then holds one item.
    EXPECT_TRUE(log.LogFileName().endsWith("/Logs/EmailLog2.txt"));
    EXPECT_EQ(log.LogItemsCount(), 1);
}

} // namespace
