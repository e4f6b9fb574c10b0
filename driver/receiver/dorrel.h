/* Contract of the receiver driver library libdorrel.so.
 *
 * The program loads the library at run time (dlopen) and looks up the two routines by name.
 * Every routine and callback uses the C calling convention; integers are 32-bit signed; texts
 * are zero-terminated 8-bit strings that stay valid only for the duration of the call.
 *
 * Init opens the receiver on a port and delivers every page and status text through the two
 * callbacks, on the thread that called Init, until a stop request (Send with DORREL_STOP)
 * makes it return. Send passes a command to the receiver; it may be called from any thread
 * while Init runs. Both return a DORREL_* result, which a caller is free to ignore.
 */
#ifndef DORREL_H
#define DORREL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One decoded page. The channel code is DORREL_CHANNEL_1 .. DORREL_CHANNEL_4. */
typedef void (*TDorrelMessageProc)(int32_t channelCode, int32_t capcode, int32_t level,
                                   int32_t baudRate, const char* capcodeId, const char* protocolId,
                                   const char* msgText);

/* One status text. Only the low 8 bits of show count: non-zero asks for the text to be shown
 * to the user, zero is for the status line only. */
typedef void (*TDorrelStatusProc)(int32_t show, const char* text);

typedef int32_t (*TDorrelInitProc)(const char* port, int32_t baudRate, TDorrelMessageProc onMessage,
                                   TDorrelStatusProc onStatus);
typedef int32_t (*TDorrelSendProc)(int32_t deviceCode, const char* text);

#define DORREL_LIBRARY_FILE "libdorrel.so"
#define DORREL_INIT_ROUTINE "Init"
#define DORREL_SEND_ROUTINE "Send"

/* Device codes of Send, and the channel codes of the message callback. */
enum {
    DORREL_STOP = 0,        /* empty text: Init is to return */
    DORREL_CHANNEL_1 = 128, /* "f<hz>\r\n" or "p<protocol id>\r\n" for channel code - 127 */
    DORREL_CHANNEL_2 = 129,
    DORREL_CHANNEL_3 = 130,
    DORREL_CHANNEL_4 = 131,
    DORREL_ROM_UPLOAD = 136 /* full path of a ROM file */
};

/* Results of Init and Send. */
enum {
    DORREL_OK = 0,            /* Init: ended by a stop request; Send: accepted */
    DORREL_ERR_ARGUMENT = -1, /* Init without a callback */
    DORREL_ERR_PORT = -2,     /* the port could not be opened, or was lost */
    DORREL_ERR_BUSY = -3,     /* Init while another Init runs */
    DORREL_ERR_NOT_OPEN = -4, /* a command while no receiver is open */
    DORREL_ERR_COMMAND = -5,  /* unknown device code or malformed command text */
    DORREL_ERR_FILE = -6,     /* the ROM file could not be read */
    DORREL_ERR_INTERNAL = -7  /* out of memory or system resources */
};

#if defined(DORREL_BUILDING_LIBRARY)
#define DORREL_EXPORT __attribute__((visibility("default")))
#else
#define DORREL_EXPORT
#endif

DORREL_EXPORT int32_t Init(const char* port, int32_t baudRate, TDorrelMessageProc onMessage,
                           TDorrelStatusProc onStatus);
DORREL_EXPORT int32_t Send(int32_t deviceCode, const char* text);

#ifdef __cplusplus
}
#endif

#endif /* DORREL_H */
