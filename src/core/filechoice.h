#pragma once
// The checks of a file the user chose for a purpose ("Sound file", "Filter import"), in order:
// a name at all, the expected extension, an existing file.

#include <QString>

namespace tarvex {

// The message of the first check that fails, or empty. suffix is without the dot and
// compared ignoring ASCII case.
QString CheckChosenFile(const QString& path, const QString& kind, const QString& suffix);

} // namespace tarvex
