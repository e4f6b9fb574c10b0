// libFuzzer target: arbitrary bytes as a received gateway frame and as its payloads. Crashes,
// sanitizer reports and any exception other than the protocol's own error are findings.

#include "notify/ondrafuzzinput.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tarvex::test::ParseOndraInput(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}
