// The gateway frame as the server side reads and writes it: header fields, separators and
// compact dates, plus the delimited split and field quoting. Independent of Tarvex's own codec,
// so the two check each other.
#pragma once

#include <string>
#include <vector>

namespace ondrasim {

struct Frame {
    int version = 18;
    std::string request; // trimmed, upper case
    int command = 0;
    unsigned id = 0;
    char separator = ',';
    std::string account;
    std::string payload;
};

// False with the reason when the frame is damaged.
bool ParseFrame(const std::string& bytes, Frame& frame, std::string& error);
std::string BuildFrame(const Frame& frame);
// Splits at the separator; a field that begins with a double quote is read as quoted.
std::vector<std::string> SplitDelimited(const std::string& text, char separator);
std::vector<std::string> SplitPlain(const std::string& text, char separator);
// Quoted with inner quotes doubled when it holds the separator, a quote or a control character.
std::string QuoteField(const std::string& field, char separator);
// Control characters as <XX>, for printing one frame on one line.
std::string Readable(const std::string& bytes);

} // namespace ondrasim
