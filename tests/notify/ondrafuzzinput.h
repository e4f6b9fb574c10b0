#pragma once
// One input of the gateway fuzz target, shared with the test that replays its corpus: the
// bytes as a received frame, then its payload as a result and as a carrier list. Only the
// protocol's own error may come out.

#include "core/exceptions.h"
#include "notify/carriers.h"
#include "notify/ondraprotocol.h"

#include <QByteArray>

namespace tarvex::test {

// Reads the payload as a message result and as a carrier list.
inline void ParseOndraPayload(TOndraRemoteMsg& msg)
{
    TOndraProtocol4::ParseResult(msg);
    TOndraCarriers carriers;
    try {
        carriers.LoadFromServerText(msg.Payload, QLatin1Char(msg.Separator));
    } catch (const EVelException&) {
    }
}

// True when the frame parsed. A frame that does not still has its bytes read as a payload, so
// the payload parsers see every input.
inline bool ParseOndraInput(const QByteArray& bytes)
{
    static const TOndraProtocol4 codec(nullptr, nullptr);
    std::unique_ptr<TOndraRemoteMsg> msg;
    try {
        msg = codec.ParseFrame(bytes, QString());
    } catch (const EVelTcpConnection&) {
        TOndraRemoteMsg raw;
        raw.Payload = QString::fromUtf8(bytes);
        ParseOndraPayload(raw);
        return false;
    }
    ParseOndraPayload(*msg);
    return true;
}

} // namespace tarvex::test
