#include "filtering/popalert.h"

namespace tarvex {

void TPopAlert::CopyFrom(const TPopAlert&) {}

void TPopAlert::Reset() {}

} // namespace tarvex
