#pragma once
// The word search of filters and alarms: search words cut from a search text, occurrences
// found left to right without overlap, optionally only as whole words (bounded by anything
// but an ASCII letter or digit), case folded over ASCII letters only.

#include <QString>
#include <QStringList>
#include <functional>

namespace tarvex {

enum TSearchType { stAnyWord = 0, stAllWords = 1, stExactPhrase = 2 };

// "Any Word", "All Words", "Exact Phrase"; empty for others.
QString SearchTypeText(int searchType);

// The words of a search text, cut at spaces, commas and semicolons; empty pieces dropped.
QStringList SearchWords(const QString& searchText);

// Each occurrence of word in text that counts (1-based position), in order.
// Returns how many there were; stops early when onMatch returns false.
int ForEachOccurrence(const QString& text, const QString& word, bool caseSensitive,
                      bool partialMatch, const std::function<bool(int position)>& onMatch);

// The alarm's test of a message text: case-insensitive; every occurrence is examined.
bool AlarmTextMatches(const QString& text, int searchType, const QString& searchText,
                      bool partialMatch);

} // namespace tarvex
