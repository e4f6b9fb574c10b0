#pragma once
// What a filter's values may be, in one place for the filter editor and the filter file: the
// name's length and uniqueness, the capcode range and the ranges of the numbers the editor
// offers. Both refuse a value these rules refuse, with the same words.

#include <QSet>
#include <QString>

namespace tarvex {

class TVelFilter;
class TVelFilters;

class TFilterRules {
public:
    static constexpr int MaxNameLength = 50;
    // Capcodes are read as 64-bit numbers and checked against this one bound.
    static constexpr qint64 MaxCapcode = 2147483647;
    // The popup's sizes and times as its editor offers them.
    static constexpr int MinPopupWidth = 100;
    static constexpr int MinPopupHeight = 60;
    static constexpr int MaxPopupSize = 2000;
    static constexpr int MinFontSize = 6;
    static constexpr int MaxFontSize = 72;
    static constexpr int MinFlashInterval = 50;
    static constexpr int MaxFlashInterval = 1000;
    static constexpr int MaxPopupTimeout = 300;
    // The traffic monitor: hits, and a window of up to 720 hours and 60 minutes.
    static constexpr int MaxOccurrenceCount = 1000;
    static constexpr int MaxOccurrenceSeconds = 720 * 3600 + 60 * 60;
    static constexpr int MaxDeleteChars = 100;

    // Empty when the name may be used, else why not. Names differ ignoring case; `except` is
    // the filter being renamed (it may keep its own name).
    static QString CheckName(const QString& name, const TVelFilters& list,
                             const TVelFilter* except);
    // False when the text is not a whole number from 0 to MaxCapcode.
    static bool ParseCapcode(const QString& text, int& value);
    static QString CapcodeRangeText();

    // The filter names of the list, folded for comparisons that ignore case.
    static QSet<QString> TakenNames(const TVelFilters& list);
    static QString Folded(const QString& name) { return name.toCaseFolded(); }
    // The name, or the first "name (2)", "name (3)" ... not taken, shortened to fit
    // MaxNameLength; the result is added to `taken`.
    static QString FreeName(const QString& name, QSet<QString>& taken);
};

} // namespace tarvex
