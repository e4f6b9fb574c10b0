#pragma once
// The front end without a window: receives (from the receiver or the demo generator), prints
// one line per page and per hit, stores pages, and stops cleanly on SIGINT/SIGTERM/SIGHUP or
// after a set duration. SIGUSR1 reads the configuration again while receiving goes on. Run as
// a systemd service it reports its readiness and pings the watchdog.

#include "app/numberoption.h"

#include <QString>

namespace tarvex {

struct THeadlessOptions {
    bool Demo = false;
    int DurationSeconds = 0; // 0: until a signal
    // The timer counts milliseconds in an int.
    static constexpr TNumberRange DurationRange{0, 2147483};
};

// Runs inside an existing QCoreApplication; returns the process exit code.
int RunHeadless(const THeadlessOptions& options);

} // namespace tarvex
