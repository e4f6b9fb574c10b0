#pragma once
// multimon-ng's FLEX decoder as the outside reference for our FLEX generator and decoder: the
// audio goes to it as raw s16le at 22050 Hz, and its pages come back as "CAPCODE TEXT".

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace tarvex::radio {

inline bool MultimonInstalled()
{
    return std::system("command -v multimon-ng >/dev/null 2>&1") == 0;
}

// multimon-ng prints alphanumeric pages as FLEX|time|speed|cycle.frame|capcode|ALN|text and
// the others as "FLEX: date time speed cycle.frame [capcode] NUM text".
inline std::vector<std::string> MultimonFlexPages(const std::string& output)
{
    std::vector<std::string> pages;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(start, end - start);
        start = end + 1;
        if (line.rfind("FLEX|", 0) == 0) {
            std::size_t at = 0;
            std::string capcode;
            bool complete = true;
            for (int i = 0; i < 6 && complete; ++i) {
                const std::size_t bar = line.find('|', at);
                complete = bar != std::string::npos;
                if (i == 4)
                    capcode = line.substr(at, bar - at);
                at = bar + 1;
            }
            // A group call lists its temporary address and then the members, who get it.
            std::vector<std::string> capcodes;
            for (std::size_t from = 0; complete && from < capcode.size();) {
                std::size_t space = capcode.find(' ', from);
                if (space == std::string::npos)
                    space = capcode.size();
                capcodes.push_back(capcode.substr(from, space - from));
                from = space + 1;
            }
            for (std::size_t i = capcodes.size() > 1 ? 1 : 0; i < capcodes.size(); ++i)
                pages.push_back(std::to_string(std::atoll(capcodes[i].c_str())) + " " +
                                line.substr(at));
        } else if (line.rfind("FLEX: ", 0) == 0 && line.find('[') != std::string::npos) {
            const std::size_t open = line.find('[');
            const std::size_t close = line.find(']', open);
            if (close == std::string::npos || close + 6 > line.size())
                continue;
            std::string text = line.substr(close + 6);
            while (!text.empty() && text.back() == ' ')
                text.pop_back();
            pages.push_back(
                std::to_string(std::atoll(line.substr(open + 1, close - open - 1).c_str())) + " " +
                text);
        }
    }
    return pages;
}

// Runs multimon-ng -a FLEX on the audio (22050 Hz, full scale 1.0) and returns its pages.
inline std::vector<std::string> RunMultimonFlex(std::span<const float> audio,
                                                std::string* output = nullptr)
{
    static int serial = 0;
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("tarvex_flex_" + std::to_string(getpid()) + "_" + std::to_string(serial++) + ".raw");
    {
        std::ofstream file(path, std::ios::binary);
        for (const float x : audio) {
            const float clipped = x > 1 ? 1 : (x < -1 ? -1 : x);
            const auto sample = static_cast<int16_t>(clipped * 32767);
            file.write(reinterpret_cast<const char*>(&sample), 2);
        }
    }
    std::string out;
    const std::string command =
        "multimon-ng -q -t raw -a FLEX - < '" + path.string() + "' 2>/dev/null";
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            out += buffer;
        pclose(pipe);
    }
    std::filesystem::remove(path);
    if (output != nullptr)
        *output = out;
    return MultimonFlexPages(out);
}

} // namespace tarvex::radio
