/*
 * Gives each receiver channel its own audio decoder, feeds it that channel's audio, and passes the
 * decoder's pages to the sink tagged with the channel index.
 */
#include "radio/sdrdecoder.h"

namespace tarvex::radio {

TSdrDecoder::TSdrDecoder(double sampleRate, TChannelPageSink sink)
    : m_sink(std::move(sink)),
      m_receiver(sampleRate, [this](int channel, std::span<const float> audio) {
          m_decoders[channel]->Process(audio);
      })
{
    for (int i = 0; i < TSdrReceiver::kChannels; ++i)
        SetCharset(i, TCharset::Ascii);
}

void TSdrDecoder::SetCharset(int channel, TCharset charset)
{
    // The channel's old decoder is destroyed and replaced by a fresh one.
    m_decoders[channel] = std::make_unique<TAudioDecoder>(
        m_receiver.AudioRate(), charset,
        [this, channel](const TDecodedPage& page) { m_sink(channel, page); });
}

void TSdrDecoder::Flush()
{
    for (auto& decoder : m_decoders)
        decoder->Flush();
}

} // namespace tarvex::radio
