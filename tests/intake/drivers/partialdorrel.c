/* A receiver driver library that lacks one or both of its routines, built once per missing
 * routine as libdorrel.so in a folder of its own (see tests/CMakeLists.txt). */
#include <stdint.h>

typedef void (*TMessageProc)(int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                             const char*);
typedef void (*TStatusProc)(int32_t, const char*);

#ifndef WITHOUT_INIT
__attribute__((visibility("default"))) int32_t Init(const char* port, int32_t baudRate,
                                                    TMessageProc onMessage, TStatusProc onStatus)
{
    (void)port;
    (void)baudRate;
    (void)onMessage;
    (void)onStatus;
    return 0;
}
#endif

#ifndef WITHOUT_SEND
__attribute__((visibility("default"))) int32_t Send(int32_t deviceCode, const char* text)
{
    (void)deviceCode;
    (void)text;
    return 0;
}
#endif

/* Something to export when both routines are left out. */
__attribute__((visibility("default"))) int32_t Version(void) { return 1; }
