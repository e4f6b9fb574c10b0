#pragma once
// The gateway simulator (ondrasim) as a test's server.

#include "support/simserver.h"

namespace tarvex::test {

class TGatewaySim : public TSimServer {
public:
    // Extra options as ondrasim takes them (--account, --disabled ...). Check Port() > 0.
    explicit TGatewaySim(const QStringList& options = {})
        : TSimServer(QStringLiteral("ondrasim"), options)
    {
    }
};

} // namespace tarvex::test
