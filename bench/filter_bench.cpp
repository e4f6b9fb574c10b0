// Messages per second through the filter list of a channel thread: 1,000 and 10,000 enabled
// filters of the three kinds, 80-character pages, about one page in a hundred a hit.

#include "figures.h"
#include "filtering/filter.h"
#include "filtering/textsearch.h"
#include "intake/message.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace tarvex;

// The messages are built once and then cycled through by the timed loop.
constexpr int kMessages = 2000;
// Messages whose index modulo 100 is 50 carry a planted hit, which gives 20 of 2,000 messages, or
// 1%.
constexpr int kHitEvery = 100;

const char* const kTrafficWords[] = {
    "FIRE", "ALARM", "STATION", "RESPOND", "TO",     "MAIN",    "ST",        "UNIT",
    "CALL", "BACK",  "PRIO",    "MEDICAL", "CHEST",  "PAIN",    "MALE",      "AGE",
    "ROAD", "AVE",   "NORTH",   "SOUTH",   "ENGINE", "LADDER",  "RESCUE",    "SMOKE",
    "SEEN", "FLOOR", "APT",     "CROSS",   "NEAR",   "PATIENT", "BREATHING", "TEST",
    "PAGE", "OK",    "ZONE",    "SENSOR",  "RESET",  "CONFIRM", "ARRIVED",   "CLEAR"};

// Syllables for place names built from words that are absent from the traffic word list.
const char* const kSyllables[] = {"KAR", "DEN", "VOL", "MIR", "TUS", "BEL", "ROK", "SAN",
                                  "LIV", "OPA", "QUE", "ZEN", "FAX", "WUL", "HIB", "NOR"};

// Built once for each filter count, so the timed loop only matches and never allocates filters or
// messages.
struct TBenchSetup {
    std::unique_ptr<TVelFilters> filters;
    std::vector<std::unique_ptr<TVelMessage>> messages;
};

class TGenerator {
public:
    // A fixed seed makes every setup reproducible from run to run.
    explicit TGenerator(unsigned seed) : m_random(seed) {}

    int Between(int low, int high)
    {
        // Both bounds are inclusive.
        return std::uniform_int_distribution<int>(low, high)(m_random);
    }
    // Draws from 1..100, so Chance(20) is true for 20 of the 100 values.
    bool Chance(int percent) { return Between(1, 100) <= percent; }

    // A place name that ordinary traffic never contains.
    QString RareWord()
    {
        QString word;
        // Two or three syllables followed by a number from 1 to 99, as in "KARDEN" followed by 42.
        for (int i = Between(2, 3); i > 0; --i)
            word += QLatin1String(kSyllables[Between(0, std::size(kSyllables) - 1)]);
        return word + QString::number(Between(1, 99));
    }

    // About 80 characters of ordinary traffic, with the planted words somewhere in it.
    QString TrafficText(const QStringList& planted = {})
    {
        QStringList words;
        // Adds words until the joined text, plus the planted words, comes to about 80 characters;
        // a quarter of the added words are numbers.
        while (words.join(' ').size() < 80 - planted.join(' ').size()) {
            if (Chance(25))
                words << QString::number(Between(1, 9999));
            else
                words << QLatin1String(kTrafficWords[Between(0, std::size(kTrafficWords) - 1)]);
        }
        for (const QString& word : planted)
            words.insert(Between(0, int(words.size())), word);
        return words.join(' ').left(120);
    }

private:
    std::mt19937 m_random;
};

TBenchSetup MakeSetup(int filterCount)
{
    // The seed depends on the filter count, so the 1,000 and 10,000 setups differ while each stays
    // the same on every run.
    TGenerator gen(20240601u + unsigned(filterCount));
    TBenchSetup setup;
    setup.filters = std::make_unique<TVelFilters>(nullptr);
    std::vector<int> singleCapcodes;
    std::vector<QString> anyWords;

    for (int id = 1; id <= filterCount; ++id) {
        // The kind cycles through 1, 2, 3 by id (1→1, 2→2, 3→3, 4→1), so each kind gets a third of
        // the filters.
        const int kind = 1 + (id - 1) % 3;
        TVelFilter* filter = setup.filters->AddNew(id, kind);
        filter->SetFlag(fsEnabled, true);
        if (kind != ftText) {
            // Capcodes of the watched services lie below the traffic's 1,000,000..1,999,999.
            const int roll = gen.Between(1, 100);
            const int capcode = gen.Between(100000, 999999);
            if (roll <= 70 || kind == ftCombo) {
                filter->SetRangeType(rtSingle);
                filter->SetCapcodeCriteria(gen.Chance(20) ? 0b0011 : 0, capcode, 0);
                if (kind == ftCapcode)
                    singleCapcodes.push_back(capcode);
            } else if (roll <= 80) {
                filter->SetRangeType(rtRange);
                filter->SetCapcodeCriteria(0, capcode, capcode + 20);
            } else if (roll <= 90) {
                filter->SetRangeType(rtGreater);
                // At least 9,100,000, which is above every traffic capcode, just as the smaller
                // bound of at most 999 and the ranges below 1,000,020 stay under 1,000,000.
                filter->SetCapcodeCriteria(0, 9000000 + capcode, 0);
            } else {
                filter->SetRangeType(rtSmaller);
                filter->SetCapcodeCriteria(0, capcode / 1000, 0);
            }
        }
        if (kind != ftCapcode) {
            const int roll = gen.Between(1, 100);
            QStringList words;
            for (int i = gen.Between(1, 3); i > 0; --i)
                words << gen.RareWord();
            // The search type is any-word 60% of the time and all-words 25%, with one extra rare
            // word that a planted word alone cannot satisfy; the remaining 15% is an exact phrase.
            if (roll <= 60) {
                filter->SetSearchType(stAnyWord);
                filter->SetSearchText(words.join(", "));
                if (kind == ftText)
                    anyWords.push_back(words.first());
            } else if (roll <= 85) {
                filter->SetSearchType(stAllWords);
                filter->SetSearchText(words.join(' ') + " " + gen.RareWord());
            } else {
                filter->SetSearchType(stExactPhrase);
                filter->SetSearchText(words.first() + " STATION");
            }
            filter->SetFlag(fsCaseSensitive, gen.Chance(20));
            filter->SetFlag(fsPartialMatch, gen.Chance(20));
        }
        if (kind == ftCombo)
            filter->SetLogicOperation(gen.Chance(70) ? loAnd : gen.Chance(60) ? loOr : loEitherOr);
    }

    for (int i = 0; i < kMessages; ++i) {
        int capcode = gen.Between(1000000, 1999999);
        QStringList planted;
        // Blocks of 100 alternate: i = 50 (block 0) gets a known capcode, and i = 150 (block 1)
        // gets a planted word.
        if (i % kHitEvery == kHitEvery / 2) {
            if ((i / kHitEvery) % 2 == 0)
                capcode = singleCapcodes[size_t(gen.Between(0, int(singleCapcodes.size()) - 1))];
            else
                planted << anyWords[size_t(gen.Between(0, int(anyWords.size()) - 1))];
        }
        auto message = std::make_unique<TVelMessage>(
            1 + i % 4, capcode, gen.Between(0, 3), 1200, QStringLiteral("Pocsag"),
            QStringLiteral("Unit"), gen.TrafficText(planted));
        message->TimeReceived = 45000.0 + i / 86400.0;
        setup.messages.push_back(std::move(message));
    }
    return setup;
}

const TBenchSetup& Setup(int filterCount)
{
    // A static cache, so each filter count is built once and outside the timed loop; map nodes do
    // not move, so the returned reference stays valid.
    static std::map<int, TBenchSetup> setups;
    auto found = setups.find(filterCount);
    if (found == setups.end())
        found = setups.emplace(filterCount, MakeSetup(filterCount)).first;
    return found->second;
}

void FilterMatch(benchmark::State& state)
{
    const int filterCount = int(state.range(0));
    const TBenchSetup& setup = Setup(filterCount);
    THits hits;
    size_t next = 0;
    std::int64_t withHits = 0;
    // One clock across the whole loop, so the rate is iterations divided by the total time,
    // including the framework's per-iteration overhead.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const TVelMessage& message = *setup.messages[next];
        next = (next + 1) % setup.messages.size();
        // The same hits container is passed to every call; only the boolean result is counted.
        if (setup.filters->Match(message, hits))
            ++withHits;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double perSecond = double(state.iterations()) / seconds;
    state.counters["msgs_per_s"] = perSecond;
    // Can be compared against the 1-in-100 planting rate.
    state.counters["hit_share"] = double(withHits) / double(state.iterations());
    // Any count other than 1,000 is reported under the 10,000 name.
    tarvex::bench::ReportFigure(filterCount == 1000 ? "filter_match_1000_msgs_per_s"
                                                    : "filter_match_10000_msgs_per_s",
                                perSecond, "msgs/s");
}

BENCHMARK(FilterMatch)->Arg(1000)->Arg(10000)->MinTime(2.0)->Unit(benchmark::kMicrosecond);

} // namespace
