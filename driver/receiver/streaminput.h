#pragma once
// Opening a recorded or piped stream (audio or IQ samples) for the sources that read one.

#include <string>

namespace dorrel {

// Opens a file, a FIFO or "-" (standard input) for non-blocking reads. A FIFO is opened for
// writing too, so that it never reads as ended between two writers. The descriptor, or -1 with
// the reason in error; what names the stream in it ("audio input", "IQ input").
int OpenStreamInput(const std::string& path, const std::string& what, std::string& error);

} // namespace dorrel
