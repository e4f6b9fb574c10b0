/*
 * Parses a driver level status text into a TChannelLevel. It tries the audio-source pattern first
 * and the dongle pattern only when that fails; a text that matches neither gives nothing.
 */
#include "intake/channellevel.h"

#include <QRegularExpression>

namespace tarvex {

std::optional<TChannelLevel> TChannelLevel::FromStatus(const QString& status)
{
    // A silent input (a FIFO nobody writes to) has no level: "-inf dBFS".
    static const QRegularExpression audio(
        QStringLiteral("^Audio level on channel ([1-4]): (peak (-?[0-9.]+|-inf) dBFS, noise "
                       "(-?[0-9.]+|-inf) dBFS)"));
    static const QRegularExpression dongle(
        QStringLiteral("^SDR level on channel ([1-4]): peak ((-?[0-9.]+|-inf) dBFS), noise floor "
                       "(-?[0-9.]+|-inf) dBFS, carrier (on|off), offset ([-+]?[0-9]+) Hz"));
    // In both patterns, captures 3 and 4 hold the bare peak and noise numbers, so one set of reads
    // serves both. Capture 2 differs: "peak -6.1 dBFS, noise -31.0 dBFS" for an audio source, but
    // only "-23.4 dBFS" for a dongle. An audio level keeps Carrier Unknown and OffsetHz 0.
    QRegularExpressionMatch match = audio.match(status);
    const bool isDongle = !match.hasMatch();
    if (isDongle)
        match = dongle.match(status);
    if (!match.hasMatch())
        return std::nullopt;
    TChannelLevel level;
    level.ChannelNo = match.captured(1).toInt();
    level.Text = match.captured(2);
    level.PeakDb = match.captured(3).toDouble();
    level.NoiseDb = match.captured(4).toDouble();
    if (isDongle) {
        level.Carrier = match.captured(5) == QLatin1String("on") ? TCarrier::On : TCarrier::Off;
        level.OffsetHz = match.captured(6).toDouble();
    }
    return level;
}

} // namespace tarvex
