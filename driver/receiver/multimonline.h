#pragma once
// The lines that multimon-ng prints: its POCSAG and FLEX pages, behind the prefixes of its
// --label and --timestamp options, and the rest of its output (other decoders, diagnostics).

#include "lineparser.h"

#include <optional>
#include <string_view>

namespace dorrel {

// The pages of a line of multimon-ng, its refusal, or that it is output to be ignored; nothing
// when the line is not multimon-ng output at all. The line has no line end.
std::optional<TParsedLine> ParseMultimonLine(std::string_view line,
                                             const TDefaultChannels& channels);

} // namespace dorrel
