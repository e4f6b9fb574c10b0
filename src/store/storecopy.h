#pragma once
// Moves a whole store into another one, of either engine: the configuration tables and every
// page (with their ids), for moving an SQLite file into a shared PostgreSQL database. The
// target must hold no pages, filters or reports; its first rows (the administrator, the four
// channels) are replaced by the source's.

#include "core/object.h"

#include <QString>

namespace tarvex {

class TStoreCopy {
public:
    // Copies from the path or URL into the other; progress gets a line now and then. Raises
    // EVelException with the reason; a failure leaves the target as it was.
    static void Run(const QString& from, const QString& to, const TProgress& progress = {});
};

} // namespace tarvex
