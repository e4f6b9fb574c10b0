// dorrel_listen PORT [BAUD]: loads libdorrel.so from its own folder, runs Init on PORT as the
// program's device thread does (again whenever it returns) and prints every page and status
// text. Ctrl+C sends the stop request. Handy to check what a feed such as
// "rtl_fm ... | multimon-ng -t raw -a POCSAG1200 -a FLEX - > FIFO" turns into.

#include "dorrel.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<bool> g_stopping{false};

void OnMessage(int32_t channelCode, int32_t capcode, int32_t level, int32_t baudRate,
               const char* capcodeId, const char* protocolId, const char* msgText)
{
    std::printf("PAGE channel=%d capcode=%d level=%d baud=%d id=\"%s\" protocol=\"%s\" "
                "text=\"%s\"\n",
                channelCode - 127, capcode, level, baudRate, capcodeId, protocolId, msgText);
    std::fflush(stdout);
}

void OnStatus(int32_t show, const char* text)
{
    std::printf("STATUS%s %s\n", (show & 0xFF) != 0 ? " (shown)" : "", text);
    std::fflush(stdout);
}

std::string OwnFolder()
{
    char path[4096];
    const ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
    if (size <= 0)
        return ".";
    std::string text(path, static_cast<std::size_t>(size));
    return text.substr(0, text.rfind('/'));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s PORT [BAUD]\n", argv[0]);
        return 2;
    }
    const std::string library = OwnFolder() + "/" DORREL_LIBRARY_FILE;
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    const auto send = reinterpret_cast<TDorrelSendProc>(dlsym(handle, DORREL_SEND_ROUTINE));
    const auto init = reinterpret_cast<TDorrelInitProc>(dlsym(handle, DORREL_INIT_ROUTINE));
    if (send == nullptr || init == nullptr) {
        std::fprintf(stderr, "%s lacks Init or Send\n", library.c_str());
        return 1;
    }

    // Signals are taken by one thread, which may call Send; a handler may not.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread waiter([&] {
        int signal = 0;
        sigwait(&signals, &signal);
        if (signal != SIGUSR1) {
            g_stopping = true;
            send(DORREL_STOP, "");
        }
    });

    const std::string port = std::string(argv[1]) + ":";
    const int32_t baud = argc == 3 ? std::atoi(argv[2]) : 57600;
    int32_t result = DORREL_OK;
    while (!g_stopping) {
        result = init(port.c_str(), baud, OnMessage, OnStatus);
        if (result == DORREL_ERR_ARGUMENT || result == DORREL_ERR_BUSY)
            break;
    }
    if (!g_stopping)
        pthread_kill(waiter.native_handle(), SIGUSR1);
    waiter.join();
    dlclose(handle);
    return result == DORREL_OK || result == DORREL_ERR_PORT ? 0 : 1;
}
