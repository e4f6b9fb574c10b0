#pragma once
// Texts of the XML files (filter file, carriers file) written with backslash escapes and read
// back.

#include <QString>

namespace tarvex {

class TEscapedText {
public:
    // A backslash as two and a line break as a backslash and "n". Without `unicode` a lone CR
    // or LF is a line break too; with it only CR LF is, and every character an XML document
    // cannot hold (control characters, U+FFFE, U+FFFF, a lone surrogate), a lone CR or LF
    // included, becomes a backslash, "u" and four hex digits, so the text reads back exactly.
    static QString Write(const QString& text, bool unicode);
    // Two backslashes read as one, a backslash and "n" as a line break (CR LF) and, with
    // `unicode`, a backslash, "u" and four hex digits as that character; any other backslash
    // reads as itself, as files of older versions, which wrote backslashes single, need.
    static QString Read(const QString& text, bool unicode);
};

} // namespace tarvex
