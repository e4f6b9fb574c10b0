#pragma once
// multimon-ng as the outside reference of the POCSAG benchmarks: run on a raw 16-bit audio
// file, its page lines read back.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace tarvex::bench {

inline bool HaveMultimon()
{
    return std::system("multimon-ng -h >/dev/null 2>&1") != 127 &&
           std::system("command -v multimon-ng >/dev/null 2>&1") == 0;
}

// The capcode and text of every POCSAG page multimon-ng prints for the file (raw signed
// 16-bit audio at 22050 Hz), with its decoders ("-a POCSAG1200 ..."). The text is the
// alphanumeric message up to its end mark, empty for other pages. multimon-ng prints control
// characters as <NAME>, printable ones (a '<' among them) as they are: the text ends at <EOT>
// or <ETX>.
inline std::vector<std::pair<uint32_t, std::string>>
MultimonPocsagPages(const std::string& path, const std::string& decoders)
{
    std::vector<std::pair<uint32_t, std::string>> pages;
    const std::string command = "multimon-ng -q -t raw " + decoders + " '" + path + "' 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return pages;
    char line[8192];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        const std::string text(line);
        const auto address = text.find("Address:");
        const auto alpha = text.find("Alpha:   ");
        if (address == std::string::npos)
            continue;
        const auto capcode =
            static_cast<uint32_t>(std::strtoul(text.c_str() + address + 8, nullptr, 10));
        std::string message;
        if (alpha != std::string::npos) {
            message = text.substr(alpha + 9);
            for (const char* end : {"<EOT>", "<ETX>", "\n"})
                if (const auto at = message.find(end); at != std::string::npos)
                    message.erase(at);
        }
        pages.emplace_back(capcode, std::move(message));
    }
    pclose(pipe);
    return pages;
}

} // namespace tarvex::bench
