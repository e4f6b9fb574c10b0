#pragma once
// A line source: a serial device, a pty or a FIFO carrying the receiver's own lines or
// multimon-ng's, one page per line.

#include "ignoredlines.h"
#include "port.h"
#include "source.h"

namespace dorrel {

class TLineSource : public TSource {
public:
    static std::unique_ptr<TSource> Make(const TPortText& port, int32_t baudRate,
                                         const TDefaultChannels& channels, TSourceEvents events);

    TLineSource(std::string text, int32_t baudRate, const TDefaultChannels& channels,
                TSourceEvents events);
    bool Open(std::string& error, std::string& warning) override;
    std::string Name() const override { return m_path; }
    int Fd() const override { return m_port.Fd(); }
    bool Read(std::string& reason) override;
    void Finish() override;

private:
    void Line(std::string_view line);

    std::string m_text;
    std::string m_path;
    int32_t m_baudRate;
    TDefaultChannels m_channels;
    TSourceEvents m_events;
    TPort m_port;
    TLineSplitter m_splitter;
    TIgnoredLines m_ignored;
};

} // namespace dorrel
