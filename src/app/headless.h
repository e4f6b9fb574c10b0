#pragma once
// The front end without a window: receives (from the receiver or the demo generator), prints
// one line per page and per hit, stores pages, and stops cleanly on SIGINT/SIGTERM or after a
// set duration.

#include <QString>

namespace tarvex {

struct THeadlessOptions {
    bool Demo = false;
    int DurationSeconds = 0; // 0: until a signal
};

// Runs inside an existing QCoreApplication; returns the process exit code.
int RunHeadless(const THeadlessOptions& options);

} // namespace tarvex
