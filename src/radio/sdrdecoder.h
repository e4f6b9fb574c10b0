#pragma once
// Pages from a dongle stream: the receiver's four channels (TSdrReceiver) each feed their own
// audio decoder. The driver's SDR sources and tarvex-decode's IQ mode use it. Owned by the
// thread that reads the stream; the sink is called on it.

#include "radio/audiodecoder.h"
#include "radio/sdrreceiver.h"

#include <array>
#include <functional>
#include <memory>

namespace tarvex::radio {

class TSdrDecoder {
public:
    using TChannelPageSink = std::function<void(int channel, const TDecodedPage& page)>;

    TSdrDecoder(double sampleRate, TChannelPageSink sink);

    TSdrReceiver& Receiver() { return m_receiver; }
    void SetCharset(int channel, TCharset charset);
    void Process(std::span<const uint8_t> bytes) { m_receiver.Process(bytes); }
    // The input ended: pages still open are delivered.
    void Flush();
    TAudioStats Stats(int channel) const { return m_decoders[channel]->Stats(); }

private:
    TChannelPageSink m_sink;
    TSdrReceiver m_receiver;
    std::array<std::unique_ptr<TAudioDecoder>, TSdrReceiver::kChannels> m_decoders;
};

} // namespace tarvex::radio
