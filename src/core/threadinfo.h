#pragma once
// The record a background thread posts to report one outcome; the receiver frees it.

#include <QString>

namespace tarvex {

struct TVelThreadInfo {
    QString Text;
    bool Success = false;
};

} // namespace tarvex
