/*
 * Reads and writes the frame body that ondrasim exchanges after its two-byte length prefix. The
 * fixed header holds two hex digits of version, a 10-character right-aligned request name, two hex
 * digits of command, eight of id and one separator character at offset 22. Then come a date, 0x1F,
 * a fixed field, 0x1D, the account and 0x02, followed by the payload. ParseFrame and BuildFrame
 * mirror each other, except that BuildFrame writes the date and fixed field and ParseFrame skips
 * them. The split and quote helpers handle the separator-delimited payloads, and Readable turns
 * any bytes into one printable line.
 */
#include "simframe.h"

#include <cctype>
#include <ctime>

namespace ondrasim {

namespace {

// Reads count hex digits, starting at from and in either case, into value. It returns false if
// they run past the end or any of them is not a hex digit; e.g. "1a" gives 26.
bool Hex(const std::string& text, size_t from, size_t count, unsigned& value)
{
    if (from + count > text.size())
        return false;
    value = 0;
    for (size_t i = from; i < from + count; ++i) {
        const char c = text[i];
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        value = value * 16 + unsigned(std::isdigit(static_cast<unsigned char>(c))
                                          ? c - '0'
                                          : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10);
    }
    return true;
}

// Writes upper-case digits, zero-padded and keeping only the low digits, so 300 in two digits
// gives "2C".
std::string HexText(unsigned value, int digits)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out(size_t(digits), '0');
    for (int i = digits - 1; i >= 0; --i) {
        out[size_t(i)] = kDigits[value & 0xF];
        value >>= 4;
    }
    return out;
}

// Gives twelve hex digits of local time: three for the year, one for the month, and two each for
// day, hour, minute and second. For example, month 11 gives "B" and minute 5 gives "05".
std::string NowDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return HexText(unsigned(local.tm_year + 1900), 3) + HexText(unsigned(local.tm_mon + 1), 1) +
           HexText(unsigned(local.tm_mday), 2) + HexText(unsigned(local.tm_hour), 2) +
           HexText(unsigned(local.tm_min), 2) + HexText(unsigned(local.tm_sec), 2);
}

} // namespace

bool ParseFrame(const std::string& bytes, Frame& frame, std::string& error)
{
    unsigned value = 0;
    // 24 bytes is the shortest body that reaches past the separator character at offset 22.
    if (bytes.size() < 24 || !Hex(bytes, 0, 2, value)) {
        error = "header too short or version not hex";
        return false;
    }
    frame.version = int(value);
    // Each separator is found at its first occurrence. They must appear in this order, with the
    // date separator no earlier than offset 23, after the header.
    const size_t dateSep = bytes.find('\x1F');
    const size_t clientSep = bytes.find('\x1D');
    const size_t headerSep = bytes.find('\x02');
    if (dateSep == std::string::npos || clientSep == std::string::npos ||
        headerSep == std::string::npos || dateSep < 23 || clientSep < dateSep ||
        headerSep < clientSep) {
        error = "header separators missing or out of order";
        return false;
    }
    unsigned command = 0;
    unsigned id = 0;
    if (!Hex(bytes, 12, 2, command) || !Hex(bytes, 14, 8, id)) {
        error = "command or id not hex";
        return false;
    }
    // Leading spaces from the right alignment are cut and the name is upper-cased, so a padded
    // lower-case name still matches.
    std::string request = bytes.substr(2, 10);
    const size_t first = request.find_first_not_of(' ');
    request = first == std::string::npos ? std::string() : request.substr(first);
    for (char& c : request)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    frame.request = request;
    frame.command = int(command);
    frame.id = id;
    frame.separator = bytes[22];
    frame.account = bytes.substr(clientSep + 1, headerSep - clientSep - 1);
    frame.payload = bytes.substr(headerSep + 1);
    // By this point every other field of frame has already been filled in, even though false is
    // returned.
    if (frame.account.empty()) {
        error = "account id missing";
        return false;
    }
    return true;
}

// Left-pads the request name with spaces to 10 characters and stamps the current local date.
std::string BuildFrame(const Frame& frame)
{
    std::string name = frame.request;
    if (name.size() < 10)
        name.insert(0, 10 - name.size(), ' ');
    return HexText(unsigned(frame.version), 2) + name + HexText(unsigned(frame.command), 2) +
           HexText(frame.id, 8) + frame.separator + NowDate() + '\x1F' + "76BC1E000000" + '\x1D' +
           frame.account + '\x02' + frame.payload;
}

// Empty text gives no fields, and a trailing separator gives a final empty field. In a quoted
// field a doubled quote stands for one quote, and bytes after the closing quote up to the
// separator are kept as written. For example, a,"b,""c""", gives a, then b,"c", then an empty
// field.
std::vector<std::string> SplitDelimited(const std::string& text, char separator)
{
    std::vector<std::string> fields;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        std::string field;
        if (text[i] == '"') {
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
            while (i < n && text[i] != separator)
                field += text[i++];
        } else {
            const size_t end = text.find(separator, i);
            const size_t stop = end == std::string::npos ? n : end;
            field = text.substr(i, stop - i);
            i = stop;
        }
        fields.push_back(field);
        if (i < n) {
            ++i;
            if (i == n)
                fields.emplace_back();
        }
    }
    return fields;
}

// Splits at every separator without quoting and always returns at least one field. Empty text
// gives one empty field, and "a,,b" gives a, an empty field and b.
std::vector<std::string> SplitPlain(const std::string& text, char separator)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        fields.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            return fields;
        start = end + 1;
    }
}

// For example, say "hi" becomes "say ""hi""", while text needing no quotes comes back unchanged.
std::string QuoteField(const std::string& field, char separator)
{
    bool needed = false;
    for (char c : field) {
        if (c == separator || c == '"' || static_cast<unsigned char>(c) < 32)
            needed = true;
    }
    if (!needed)
        return field;
    std::string out = "\"";
    for (char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

// '<' is escaped too, so a literal "<1E>" in the input cannot be mistaken for an escaped byte
// 0x1E. Bytes from 128 up pass through unchanged.
std::string Readable(const std::string& bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127 || c == '<') {
            out += '<';
            out += kDigits[u >> 4];
            out += kDigits[u & 0xF];
            out += '>';
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace ondrasim
