#pragma once
// Checks WAVE files and measures their length. Every size read from the file is checked
// against the file's real length, so a truncated or hostile header is refused, never followed.

#include <QString>

namespace tarvex {

class TVelWave {
public:
    // Larger files are refused as sound files.
    static constexpr qint64 MaxFileBytes = 512LL * 1024 * 1024;

    // "RIFF" at 0, "WAVE" at 8, "fmt " at 12 (ignoring case) and a "data" chunk.
    static bool IsValidWave(const QString& path);
    // Byte offset of the "data" chunk header, or -1.
    static qint64 FindDataChunk(const QString& path);
    // Data bytes / average bytes per second; 0 for an empty path, a missing file, no data
    // chunk or 0 bytes per second.
    static double GetDuration(const QString& path);
    // "1.91 seconds"
    static QString DurationText(double seconds);

    // The checks of a sound-file choice, in order; the message of the first that fails, or
    // empty when the path is a usable WAVE file.
    static QString CheckSoundFile(const QString& path);
};

} // namespace tarvex
