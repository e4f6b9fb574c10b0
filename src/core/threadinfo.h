#pragma once
// The record a background thread posts to report one outcome; the receiver frees it.

#include <QString>

namespace tarvex {

struct TVelThreadInfo {
    QString Text;
    bool Success = false;
    // A channel's level report, for the meters of the channel panels alone: it comes every
    // second, and only its device-log entries are told as statuses.
    bool Meter = false;
};

} // namespace tarvex
