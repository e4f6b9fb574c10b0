/*
 * Runs the store copy from the command line. Progress lines from TStoreCopy go to stdout, a
 * missing store argument returns 2, and a copy exception prints its message to stderr and returns
 * 1.
 */
#include "app/storecommand.h"

#include "core/exceptions.h"
#include "store/storecopy.h"

#include <cstdio>

namespace tarvex {

int CopyStoreCommand(const QString& from, const QString& to)
{
    // Each line is flushed at once, so progress shows while a long copy runs.
    const auto print = [](std::FILE* stream, const QString& line) {
        std::fprintf(stream, "%s\n", line.toUtf8().constData());
        std::fflush(stream);
    };
    if (from.isEmpty() || to.isEmpty()) {
        print(stderr, QStringLiteral("--copy-store takes two stores: FROM and TO (a path or a "
                                     "postgresql:// URL each)"));
        return 2;
    }
    try {
        TStoreCopy::Run(from, to, [&](const QString& line) { print(stdout, line); });
    } catch (const EVelException& e) {
        print(stderr, e.Message());
        return 1;
    }
    return 0;
}

} // namespace tarvex
