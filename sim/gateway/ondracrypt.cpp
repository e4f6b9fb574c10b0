// Our stand-in for the gateway's password encoder: "KV", each byte of the password XORed with
// a rolling key as two upper-case hex digits, and a one-byte sum of the password as two more.
// Not a secret: it only keeps the password off the wire in plain text, as the real one does.

#include "ondracrypt.h"

#include <cstring>

namespace {

const char kKey[] = "Tarvex-Ondra";
const char kHex[] = "0123456789ABCDEF";

} // namespace

extern "C" __attribute__((visibility("default"))) int EncodeKVSizeA(const char* password)
{
    return password ? int(2 + 2 * std::strlen(password) + 2) : 0;
}

extern "C" __attribute__((visibility("default"))) int EncodeKVA(const char* password, char* buffer)
{
    if (!password || !buffer)
        return 0;
    const size_t length = std::strlen(password);
    char* out = buffer;
    *out++ = 'K';
    *out++ = 'V';
    unsigned sum = 0;
    for (size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(password[i]);
        sum += byte;
        const unsigned char coded =
            byte ^ static_cast<unsigned char>(kKey[i % (sizeof kKey - 1)] + i);
        *out++ = kHex[coded >> 4];
        *out++ = kHex[coded & 0xF];
    }
    *out++ = kHex[(sum >> 4) & 0xF];
    *out++ = kHex[sum & 0xF];
    return int(out - buffer);
}
