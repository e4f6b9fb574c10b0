/*
 * Turns criteria texts that carry in-band markers into display forms.
 */
#include "core/criteria.h"

namespace tarvex {

QString CriteriaForTag(const QString& criteria)
{
    QString text = criteria;
    // The item marker goes first: replacing the two-backslash marker first would leave a stray
    // backslash from every three-backslash one.
    text.remove(ItemMarker);
    text.replace(SubItemMarker, QStringLiteral(" - "));
    return text;
}

QString CriteriaWithBreaks(const QString& criteria, const QString& separator)
{
    QString text = criteria;
    text.replace(ItemMarker, separator);
    text.replace(SubItemMarker, separator);
    return text;
}

} // namespace tarvex
