#include "intake/pagecut.h"

#include <QIODevice>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace tarvex {

bool CutPageText(QString& text)
{
    if (text.size() <= MaxPageLength)
        return false;
    const QLatin1String mark(PageCutMark);
    qsizetype keep = MaxPageLength - mark.size();
    // Never keep half of a character that takes two code units.
    if (text[keep - 1].isHighSurrogate())
        --keep;
    text.truncate(keep);
    text += mark;
    return true;
}

bool ReadBoundedLine(QIODevice& device, qint64 maxBytes, QByteArray& line, bool& cut)
{
    line.clear();
    cut = false;
    if (device.atEnd())
        return false;
    // QIODevice::readLine with a limit stops at the limit or after the line feed.
    line.resize(maxBytes + 1);
    qint64 read = device.readLine(line.data(), maxBytes + 1);
    if (read < 0) {
        line.clear();
        return false;
    }
    line.resize(read);
    char next = 0;
    if (line.endsWith('\n')) {
        line.chop(1);
    } else if (device.peek(&next, 1) == 1 && next == '\n') {
        device.getChar(&next); // exactly at the bound
    } else if (!device.atEnd()) {
        // Longer than the bound: the rest of the line is looked at in pieces and skipped,
        // never held whole.
        cut = true;
        std::vector<char> rest(size_t(std::max<qint64>(maxBytes, 4096)));
        for (;;) {
            const qint64 seen = device.peek(rest.data(), qint64(rest.size()));
            if (seen <= 0)
                break;
            const void* end = std::memchr(rest.data(), '\n', size_t(seen));
            if (end) {
                device.skip(static_cast<const char*>(end) - rest.data() + 1);
                break;
            }
            device.skip(seen);
        }
    }
    if (line.endsWith('\r'))
        line.chop(1);
    return true;
}

TPageCut::TPageCut(TReport report) : m_report(std::move(report))
{
    m_clock = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
}

bool TPageCut::Cut(const QString& source, QString& text)
{
    if (!CutPageText(text))
        return false;
    qint64 count = 0;
    {
        std::lock_guard guard(m_lock);
        TSource& counts = m_sources[source];
        ++counts.Unreported;
        const qint64 now = m_clock();
        if (counts.Reported && now - counts.LastReportMs < ReportIntervalMs)
            return true;
        counts.Reported = true;
        counts.LastReportMs = now;
        count = counts.Unreported;
        counts.Unreported = 0;
    }
    if (m_report)
        m_report(source, count); // outside the lock: the report may write a log
    return true;
}

void TPageCut::Flush()
{
    std::vector<std::pair<QString, qint64>> due;
    {
        std::lock_guard guard(m_lock);
        for (auto& [source, counts] : m_sources) {
            if (counts.Unreported > 0)
                due.emplace_back(source, counts.Unreported);
            counts.Unreported = 0;
        }
    }
    if (m_report) {
        for (const auto& [source, count] : due)
            m_report(source, count);
    }
}

} // namespace tarvex
