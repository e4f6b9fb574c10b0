#pragma once
// The bound of a page's text, the one place every source of pages (the demo generator, the
// receiver driver, decoders) cuts a text that is longer, and the report of the cuts: no paging
// protocol sends a page anywhere near this long, so a longer text is a fault or an attack, and
// holding it whole would let one line fill the memory, the database and the output.

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <mutex>

class QIODevice;

namespace tarvex {

// Longest page text kept, in characters (UTF-16 code units), the cut mark included.
inline constexpr int MaxPageLength = 8192;
// Ends a text that was cut.
inline constexpr char PageCutMark[] = " [cut]";

// Cuts the text to MaxPageLength with PageCutMark at its end; true when it was cut.
bool CutPageText(QString& text);

// Reads one line (without its line break) of at most maxBytes bytes; the rest of a longer line
// is read and dropped, never held. False at the end of the device. `cut` tells whether the line
// was longer.
bool ReadBoundedLine(QIODevice& device, qint64 maxBytes, QByteArray& line, bool& cut);

// Counts the pages cut per source and reports them once per source and minute: the first cut
// at once, the ones that follow within the minute with the next report. Any thread may call.
class TPageCut {
public:
    static constexpr qint64 ReportIntervalMs = 60000;
    // The source and the pages cut since its last report.
    using TReport = std::function<void(const QString& source, qint64 count)>;
    using TMsClock = std::function<qint64()>;

    explicit TPageCut(TReport report);

    // Cuts the text when it is too long and counts the cut; true when it was cut.
    bool Cut(const QString& source, QString& text);
    // Reports the cuts not yet reported (at the end of a run).
    void Flush();
    // Milliseconds of a steady clock; tests set their own.
    void SetClock(TMsClock clock) { m_clock = std::move(clock); }

private:
    struct TSource {
        qint64 Unreported = 0;
        qint64 LastReportMs = 0;
        bool Reported = false;
    };

    TReport m_report;
    TMsClock m_clock;
    std::mutex m_lock;
    std::map<QString, TSource> m_sources;
};

} // namespace tarvex
