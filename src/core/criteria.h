#pragma once
// Criteria texts carry two in-band line markers: three backslashes start an item, two start
// a sub-item. Whoever shows such a text replaces the item marker first.

#include <QString>

namespace tarvex {

inline const QString ItemMarker = QStringLiteral("\\\\\\");
inline const QString SubItemMarker = QStringLiteral("\\\\");

// For tags: the item marker removed, the sub-item marker turned into " - ".
QString CriteriaForTag(const QString& criteria);
// For summaries: both markers turned into the given separator.
QString CriteriaWithBreaks(const QString& criteria, const QString& separator);

} // namespace tarvex
