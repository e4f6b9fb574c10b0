#pragma once
// Texts of the XML files (filter file, carriers file) read back from their backslash escapes.

#include <QString>

namespace tarvex {

class TEscapedText {
public:
    // Two backslashes read as one, a backslash and "n" as a line break (CR LF) and, with
    // `unicode`, a backslash, "u" and four hex digits as that character; any other backslash
    // reads as itself, as files of older versions, which wrote backslashes single, need.
    static QString Read(const QString& text, bool unicode);
};

} // namespace tarvex
