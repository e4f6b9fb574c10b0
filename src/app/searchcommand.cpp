/*
 * Runs the command-line search. The option values are checked into a TSearchCriteria, the query
 * text is parsed, the configured store is opened, and each matching row is printed as a PAGE line.
 * A refused query, a failed connection or a store exception prints one line and returns 1.
 */
#include "app/searchcommand.h"

#include "app/pageline.h"
#include "core/exceptions.h"
#include "store/dataaccess.h"
#include "system/startup.h"

#include <QCommandLineParser>
#include <QDate>
#include <climits>
#include <cstdio>
#include <optional>

namespace tarvex {

namespace {

constexpr int kDefaultLimit = 100;

// Writes the line as UTF-8 followed by a newline, without flushing.
void PrintTo(std::FILE* stream, const QString& line)
{
    std::fputs(line.toUtf8().constData(), stream);
    std::fputc('\n', stream);
}

// A whole number of the option within [low, high]; none (with the line printed) otherwise.
std::optional<int> NumberOption(const QCommandLineParser& parser, const char* name, int low,
                                int high, int fallback)
{
    const QString option = QLatin1String(name);
    // An absent option gives the caller's fallback. The callers pass 0 for the channel and -1 for
    // the capcode, which lie outside the ranges a given value may take.
    if (!parser.isSet(option))
        return fallback;
    bool ok = false;
    // Parsed as a 64-bit number, so a value past INT_MAX fails the range test instead of wrapping.
    // For example, --channel 5 prints the message, because channels run from 1 to 4.
    const qlonglong value = parser.value(option).trimmed().toLongLong(&ok);
    if (ok && value >= low && value <= high)
        return int(value);
    PrintTo(stderr, QStringLiteral("--%1 must be a whole number from %2 to %3, not \"%4\"")
                        .arg(option)
                        .arg(low)
                        .arg(high)
                        .arg(parser.value(option)));
    return std::nullopt;
}

// The start of the day of the option (plus days), 0 when not given; none when malformed.
std::optional<TDateTime> DayOption(const QCommandLineParser& parser, const char* name, int days)
{
    const QString option = QLatin1String(name);
    // An absent date gives 0 rather than none, so only a malformed date stops the command.
    if (!parser.isSet(option))
        return TDateTime(0);
    const QDate date = QDate::fromString(parser.value(option).trimmed(), Qt::ISODate);
    if (!date.isValid()) {
        PrintTo(stderr, QStringLiteral("--%1 must be a date as YYYY-MM-DD, not \"%2\"")
                            .arg(option, parser.value(option)));
        return std::nullopt;
    }
    // The until bound passes 1 day, so day D becomes the start of D+1 and the whole named day
    // falls inside the search.
    return ToVelDateTime(date.addDays(days).startOfDay());
}

} // namespace

void AddSearchOptions(QCommandLineParser& parser)
{
    parser.addOption({QStringLiteral("search"),
                      QStringLiteral("Print the stored pages that match the search and exit."),
                      QStringLiteral("QUERY")});
    parser.addOption({QStringLiteral("since"), QStringLiteral("Search pages from this day on."),
                      QStringLiteral("YYYY-MM-DD")});
    parser.addOption({QStringLiteral("until"),
                      QStringLiteral("Search pages up to the end of this day."),
                      QStringLiteral("YYYY-MM-DD")});
    parser.addOption({QStringLiteral("channel"), QStringLiteral("Search this channel only."),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("capcode"), QStringLiteral("Search this capcode only."),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("limit"),
                      QStringLiteral("Print at most this many pages (default 100)."),
                      QStringLiteral("N")});
}

int SearchCommand(const QCommandLineParser& parser)
{
    TSearchCriteria criteria;
    criteria.Text = parser.value(QStringLiteral("search"));
    const auto since = DayOption(parser, "since", 0);
    const auto until = DayOption(parser, "until", 1);
    const auto channel = NumberOption(parser, "channel", 1, 4, 0);
    const auto capcode = NumberOption(parser, "capcode", 0, INT_MAX, -1);
    const auto limit = NumberOption(parser, "limit", 1, 1000000, kDefaultLimit);
    // All five options are parsed before this test, so every malformed option prints its own line
    // in the same run.
    if (!since || !until || !channel || !capcode || !limit)
        return 2;
    criteria.Since = *since;
    criteria.Until = *until;
    criteria.ChannelNo = *channel;
    criteria.Capcode = *capcode;
    criteria.Limit = *limit;

    // The query is checked before the store is opened, so a refused query never connects to the
    // database.
    const TSearchQuery query = TSearchQuery::Parse(criteria.Text);
    if (!query.IsValid()) {
        PrintTo(stderr, query.Error());
        return 1;
    }
    TDataAccess database(ConfiguredDatabasePath());
    if (!database.Connect([](const QString& line) { PrintTo(stderr, line); })) {
        PrintTo(stderr, database.ConnectError());
        return 1;
    }
    try {
        for (const TVelMessageRec& row : database.SearchMessages(criteria)) {
            auto message = TVelMessage::CreateFromRec(row);
            // The receive time is set from the row here, so the printed time is the stored one.
            message->TimeReceived = row.TimeReceived;
            PrintTo(stdout, PageLine(*message, QStringLiteral("PAGE")));
        }
    } catch (const EVelException& e) {
        PrintTo(stderr, e.Message());
        return 1;
    }
    // stdout is flushed so that every row is written out before the exit code is returned.
    std::fflush(stdout);
    return 0;
}

} // namespace tarvex
