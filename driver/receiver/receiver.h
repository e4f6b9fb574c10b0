#pragma once
// The simulated receiver behind Init and Send: one receiver per loaded library, opened by one
// Init at a time and commanded through Send from any thread.

#include "dorrel.h"
#include "lineparser.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace dorrel {

class TSource;

class TReceiver {
public:
    static TReceiver& Instance();

    int32_t Init(const char* port, int32_t baudRate, TDorrelMessageProc onMessage,
                 TDorrelStatusProc onStatus);
    int32_t Send(int32_t deviceCode, const char* text);

private:
    struct TStatus {
        bool Show = false;
        std::string Text;
    };

    struct TCommand {
        int Channel = 0;
        char Kind = 0; // 'f' frequency, 'p' protocol
        int32_t Value = 0;
    };

    // State of one running Init; it lives on that Init's stack and is reached through m_active.
    struct TSession {
        int WakeFd = -1; // eventfd that Send signals
        uint64_t Generation = 0;
        bool PortOpen = false;
        std::atomic<bool> Stop{false};
        std::vector<TStatus> Answers;   // status texts of commands, delivered by Init's thread
        std::vector<TCommand> Commands; // channel commands for the source, on Init's thread
    };

    class TActiveSession;

    int32_t Receive(TSession& session, TSource& source, TDorrelStatusProc onStatus);
    void WaitForStop(TSession& session, int timeoutMs);
    bool TakeAnswers(TSession& session, std::vector<TStatus>& answers,
                     std::vector<TCommand>& commands);
    int32_t ChannelCommand(int32_t deviceCode, const std::string& text);
    int32_t UploadRom(const std::string& path);
    // An open receiver that has not been told to stop; m_mutex held.
    bool TakesCommands() const;
    void Answer(bool show, std::string text); // m_mutex held, m_active set
    static void Wake(TSession& session);

    std::mutex m_mutex;
    TSession* m_active = nullptr;
    bool m_pendingStop = false; // a stop request that came while no Init ran
    std::string m_lastFailure;  // the last failure to open, shown once until it changes
    uint64_t m_generation = 0;
};

} // namespace dorrel
