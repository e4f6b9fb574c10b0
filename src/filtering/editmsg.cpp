#include "filtering/editmsg.h"

namespace tarvex {

void TEditMsg::CopyFrom(const TEditMsg&) {}

QString TEditMsg::Apply(const QString& text) const { return text; }

QString TEditMsg::GetCriteriaText() const { return QString(); }

} // namespace tarvex
