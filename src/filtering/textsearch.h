#pragma once
// The word search of filters and alarms: search words cut from a search text, occurrences
// found left to right without overlap, optionally only as whole words (bounded by anything
// but an ASCII letter or digit), case folded over ASCII letters only.

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <vector>

namespace tarvex {

enum TSearchType { stAnyWord = 0, stAllWords = 1, stExactPhrase = 2 };

// "Any Word", "All Words", "Exact Phrase"; empty for others.
QString SearchTypeText(int searchType);

// The words of a search text, cut at spaces, commas and semicolons; empty pieces dropped.
QStringList SearchWords(const QString& searchText);

// The text with the ASCII letters a-z in upper case; other characters stay.
QString AsciiUpper(const QString& text);

// The index (0-based) of the first occurrence of needle in haystack at or after `from` that
// counts, or -1. Both texts are folded alike by the caller. Occurrences never overlap: the
// search for the next one continues at the returned index + the needle's length.
qsizetype NextOccurrence(const QString& haystack, const QString& needle, qsizetype from,
                         bool partialMatch);

// Whether the word consists of ASCII letters and digits only. Such a word occurs as a whole
// word exactly where the text has a maximal run of letters and digits equal to it.
bool IsPlainWord(const QString& word);
// The maximal runs of ASCII letters and digits of the text (views into it), for HasPlainWord:
// for the few words of a page cheaper to make and to search than a hash set.
std::vector<QStringView> PlainWordsOf(const QString& text);
bool HasPlainWord(const std::vector<QStringView>& words, QStringView word);

// Each occurrence of word in text that counts (1-based position), in order.
// Returns how many there were; stops early when onMatch returns false.
int ForEachOccurrence(const QString& text, const QString& word, bool caseSensitive,
                      bool partialMatch, const std::function<bool(int position)>& onMatch);

// The alarm's test of a message text: case-insensitive; every occurrence is examined.
bool AlarmTextMatches(const QString& text, int searchType, const QString& searchText,
                      bool partialMatch);

} // namespace tarvex
