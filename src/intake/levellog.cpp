/*
 * Folds each channel's level reports into one log entry per interval. Take merges a report into
 * its channel's pending state and returns an entry once the interval has passed. Flush drains what
 * is still pending. Entry rewrites the latest report's peak and carrier text from the merged
 * values.
 */
#include "intake/levellog.h"

#include <QRegularExpression>
#include <algorithm>

namespace tarvex {

namespace {

const QRegularExpression& CarrierPattern()
{
    static const QRegularExpression carrier(
        QStringLiteral("carrier (on|off), offset ([-+]?[0-9]+) Hz"));
    return carrier;
}

} // namespace

TLevelLog::TLevelLog(std::chrono::milliseconds interval) : m_interval(interval) {}

std::optional<QString> TLevelLog::Take(const QString& status, TClock::time_point now)
{
    const std::optional<TChannelLevel> level = TChannelLevel::FromStatus(status);
    if (!level)
        return std::nullopt;
    // The channel number indexes the four slots from 1, so channel 1 uses slot 0.
    TPending& pending = m_channels[size_t(level->ChannelNo - 1)];
    // A fresh period (Any false) starts the peak from this report and clears CarrierHeard, so
    // values from an earlier period never carry into the next entry.
    pending.PeakDb = pending.Any ? std::max(pending.PeakDb, level->PeakDb) : level->PeakDb;
    if (!pending.Any)
        pending.CarrierHeard = false;
    if (level->Carrier == TChannelLevel::TCarrier::On) {
        pending.CarrierHeard = true;
        pending.Offset = CarrierPattern().match(status).captured(2);
    }
    pending.Latest = status;
    pending.Any = true;
    // Example: with a one-minute interval, a report 20 s after the channel's last entry is only
    // merged, while one 61 s after it returns an entry.
    if (pending.Logged && now - pending.LastEntry < m_interval)
        return std::nullopt;
    pending.Logged = true;
    pending.LastEntry = now;
    // Closing the period here makes the next report start a new peak and carrier record.
    pending.Any = false;
    return Entry(pending);
}

QStringList TLevelLog::Flush()
{
    QStringList entries;
    for (TPending& pending : m_channels) {
        if (pending.Any)
            entries << Entry(pending);
        pending = TPending();
    }
    return entries;
}

QString TLevelLog::Entry(const TPending& pending)
{
    // The driver writes its levels with one decimal; the highest is written the same way.
    static const QRegularExpression peak(QStringLiteral("peak (-?[0-9.]+|-inf) dBFS"));
    QString entry = pending.Latest;
    const QRegularExpressionMatch match = peak.match(entry);
    if (match.hasMatch())
        entry.replace(match.capturedStart(), match.capturedLength(),
                      QStringLiteral("peak %1 dBFS").arg(pending.PeakDb, 0, 'f', 1));
    const QRegularExpressionMatch carrier = CarrierPattern().match(entry);
    // Only an entry whose latest report says "off" is rewritten to "on", with the offset of the
    // last report in the period that heard the carrier.
    if (pending.CarrierHeard && carrier.hasMatch() && carrier.captured(1) == QLatin1String("off"))
        entry.replace(carrier.capturedStart(), carrier.capturedLength(),
                      QStringLiteral("carrier on, offset %1 Hz").arg(pending.Offset));
    return entry;
}

} // namespace tarvex
