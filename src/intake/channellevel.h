#pragma once
// A channel's signal as the receiver driver reports it in its level status texts, for the
// channel panels: an audio source's "Audio level on channel 2: peak -6.1 dBFS, noise -31.0
// dBFS; ..." and a dongle channel's "SDR level on channel 1: peak -23.4 dBFS, noise floor
// -61.0 dBFS, carrier on, offset +2950 Hz; 3 pages".

#include <QString>
#include <optional>

namespace tarvex {

struct TChannelLevel {
    enum class TCarrier { Unknown, Off, On }; // an audio source tells none

    int ChannelNo = 0; // 1..4
    double PeakDb = 0.0;
    double NoiseDb = 0.0;
    TCarrier Carrier = TCarrier::Unknown;
    double OffsetHz = 0.0; // of a dongle channel's transmitter
    // The level as the panel shows it: an audio source's peak and noise; a dongle channel's
    // peak only, since four of them share the window's width.
    QString Text;

    // Nothing when the status text is no level report.
    static std::optional<TChannelLevel> FromStatus(const QString& status);
};

} // namespace tarvex
