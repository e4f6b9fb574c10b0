/*
 * Checks filter names and capcodes and finds free names, with refusal texts shared by the editor
 * and the filter file. TakenNames builds a set of case-folded names that FreeName both reads and
 * extends, so names handed out one after another also differ from each other.
 */
#include "filtering/filterrules.h"

#include "filtering/filter.h"

namespace tarvex {

QString TFilterRules::CheckName(const QString& name, const TVelFilters& list,
                                const TVelFilter* except)
{
    if (name.isEmpty())
        return QStringLiteral("The filter name cannot be empty");
    if (name.size() > MaxNameLength)
        return QStringLiteral("The filter name cannot be longer than %1 characters")
            .arg(MaxNameLength);
    const QString folded = Folded(name);
    for (int i = 0; i < list.Count(); ++i) {
        const TVelFilter* other = list.Filter(i);
        // The filter being renamed is skipped, so it may keep its own name or change only its
        // case.
        if (other != except && Folded(other->Name()) == folded)
            return QStringLiteral("A filter named \"%1\" exists already: filter names must "
                                  "differ, ignoring case")
                .arg(other->Name());
    }
    return QString();
}

bool TFilterRules::ParseCapcode(const QString& text, int& value)
{
    bool ok = false;
    const qlonglong number = text.trimmed().toLongLong(&ok);
    // The text is parsed as 64 bits, so 3000000000 is refused here rather than wrapping; value is
    // left untouched on failure.
    if (!ok || number < 0 || number > MaxCapcode)
        return false;
    value = int(number);
    return true;
}

QString TFilterRules::CapcodeRangeText()
{
    return QStringLiteral("The capcode must be a number from 0 to %1").arg(MaxCapcode);
}

QSet<QString> TFilterRules::TakenNames(const TVelFilters& list)
{
    QSet<QString> taken;
    for (int i = 0; i < list.Count(); ++i)
        taken.insert(Folded(list.Filter(i)->Name()));
    return taken;
}

QString TFilterRules::FreeName(const QString& name, QSet<QString>& taken)
{
    QString candidate = name;
    for (int n = 2; taken.contains(Folded(candidate)); ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        // With a 50-character name, the suffix " (2)" has 4 characters, so 46 are kept and the
        // result is exactly 50 long.
        candidate = name.left(MaxNameLength - suffix.size()) + suffix;
    }
    taken.insert(Folded(candidate));
    return candidate;
}

} // namespace tarvex
