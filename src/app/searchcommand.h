#pragma once
// The search from a shell: "tarvex --search QUERY [--since YYYY-MM-DD] [--until YYYY-MM-DD]
// [--channel N] [--capcode N] [--limit N]" prints the matching stored pages, newest first, one
// per line as the headless run prints them. Exit code 0; 1 with one line of reason for a
// refused query or a store that cannot be searched; 2 for a malformed option.

#include <QString>

class QCommandLineParser;

namespace tarvex {

// The options the command reads, for main's parser.
void AddSearchOptions(QCommandLineParser& parser);
int SearchCommand(const QCommandLineParser& parser);

} // namespace tarvex
