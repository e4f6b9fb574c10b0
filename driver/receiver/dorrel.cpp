// The two exported routines of the driver library. No exception may cross into the caller.

#include "dorrel.h"
#include "receiver.h"

#include <exception>

extern "C" DORREL_EXPORT int32_t Init(const char* port, int32_t baudRate,
                                      TDorrelMessageProc onMessage, TDorrelStatusProc onStatus)
{
    try {
        return dorrel::TReceiver::Instance().Init(port, baudRate, onMessage, onStatus);
    } catch (...) {
        return DORREL_ERR_INTERNAL;
    }
}

extern "C" DORREL_EXPORT int32_t Send(int32_t deviceCode, const char* text)
{
    try {
        return dorrel::TReceiver::Instance().Send(deviceCode, text);
    } catch (...) {
        return DORREL_ERR_INTERNAL;
    }
}
