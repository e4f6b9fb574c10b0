#pragma once
// Which of the receiver's level reports go to the device log. The driver reports each channel
// every second or so, for the meters of the channel panels; the log keeps one entry a minute
// per channel. An entry is the channel's latest report (its counts run since the receiver
// started), with the highest peak of the reports since the channel's last entry, and the
// carrier as heard if any of them heard it: a burst of pages between two entries is not lost.

#include "intake/channellevel.h"

#include <QString>
#include <QStringList>
#include <array>
#include <chrono>
#include <optional>

namespace tarvex {

class TLevelLog {
public:
    using TClock = std::chrono::steady_clock;

    explicit TLevelLog(std::chrono::milliseconds interval = std::chrono::minutes(1));

    // The entry to write for this report now, or nothing while the channel's interval runs
    // (the report is kept for the next entry). A channel's first report is written at once.
    std::optional<QString> Take(const QString& status, TClock::time_point now);
    // The entries of the reports not written yet, as the receiver stops; starts afresh.
    QStringList Flush();

private:
    struct TPending {
        bool Any = false;    // a report is waiting for the next entry
        bool Logged = false; // an entry was written since the receiver started
        TClock::time_point LastEntry;
        QString Latest;
        double PeakDb = 0.0;
        bool CarrierHeard = false;
        QString Offset; // of the last report that heard the carrier
    };

    static QString Entry(const TPending& pending);

    std::chrono::milliseconds m_interval;
    std::array<TPending, 4> m_channels;
};

} // namespace tarvex
