#include "filtering/occurrence.h"

namespace tarvex {

void TOccurrence::CopyFrom(const TOccurrence&) {}

QString TOccurrence::GetCriteriaText() const { return QString(); }

} // namespace tarvex
