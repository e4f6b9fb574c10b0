/*
 * Implements the word search. SearchWords cuts a search text into words. NextOccurrence finds hits
 * that never overlap, with an optional whole-word check. ForEachOccurrence folds both texts with
 * AsciiUpper and walks the hits for a callback. AlarmTextMatches combines these per search type,
 * while PlainWordsOf and HasPlainWord give plain words a second path through a list of the text's
 * letter and digit runs.
 */
#include "filtering/textsearch.h"

#include <algorithm>

namespace tarvex {

namespace {

// Up to this many words are looked through one by one; more are sorted and searched.
constexpr size_t kFewWords = 16;

bool IsWordChar(QChar c)
{
    const char16_t u = c.unicode();
    // Only ASCII letters and digits count, so an accented letter or an underscore ends a word.
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

} // namespace

QString AsciiUpper(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - ('a' - 'A'));
    }
    return result;
}

QString SearchTypeText(int searchType)
{
    switch (searchType) {
    case stAnyWord:
        return QStringLiteral("Any Word");
    case stAllWords:
        return QStringLiteral("All Words");
    case stExactPhrase:
        return QStringLiteral("Exact Phrase");
    default:
        return QString();
    }
}

QStringList SearchWords(const QString& searchText)
{
    QStringList words;
    QString current;
    for (QChar c : searchText) {
        if (c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char(';')) {
            if (!current.isEmpty())
                words << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        words << current;
    return words;
}

bool IsPlainWord(const QString& word)
{
    return !word.isEmpty() && std::all_of(word.begin(), word.end(), IsWordChar);
}

std::vector<QStringView> PlainWordsOf(const QString& text)
{
    std::vector<QStringView> words;
    words.reserve(size_t(text.size() / 4) + 1);
    qsizetype start = -1;
    // Running to size() inclusive closes a word that ends the text, so "ab cd" yields "ab" and
    // "cd".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool inWord = i < text.size() && IsWordChar(text[i]);
        if (inWord && start < 0)
            start = i;
        else if (!inWord && start >= 0) {
            words.push_back(QStringView(text).mid(start, i - start));
            start = -1;
        }
    }
    // This threshold must match the one in HasPlainWord, which binary-searches only the lists it
    // expects to be sorted.
    if (words.size() > kFewWords)
        std::sort(words.begin(), words.end());
    return words;
}

bool HasPlainWord(const std::vector<QStringView>& words, QStringView word)
{
    if (words.size() > kFewWords)
        return std::binary_search(words.begin(), words.end(), word);
    return std::any_of(words.begin(), words.end(), [word](QStringView known) {
        return known.size() == word.size() && known == word;
    });
}

qsizetype NextOccurrence(const QString& haystack, const QString& needle, qsizetype from,
                         bool partialMatch)
{
    if (needle.isEmpty())
        return -1;
    // The loop stops once too little text remains for the needle; a needle longer than the
    // haystack never enters it.
    while (from <= haystack.size() - needle.size()) {
        const qsizetype found = haystack.indexOf(needle, from, Qt::CaseSensitive);
        if (found < 0)
            return -1;
        const qsizetype end = found + needle.size();
        if (partialMatch)
            return found;
        // In "OKAY OK" with needle "OK", the hit at 0 is followed by 'A' and skipped. The search
        // goes on at 2, and the hit at 5 ends the text, so 5 is returned.
        if ((found == 0 || !IsWordChar(haystack[found - 1])) &&
            (end >= haystack.size() || !IsWordChar(haystack[end])))
            return found;
        from = end; // a part of a longer word: the search goes on after it
    }
    return -1;
}

int ForEachOccurrence(const QString& text, const QString& word, bool caseSensitive,
                      bool partialMatch, const std::function<bool(int position)>& onMatch)
{
    // Empty words and words longer than the text count 0 and never call onMatch.
    if (word.isEmpty() || text.size() < word.size())
        return 0;
    const QString haystack = caseSensitive ? text : AsciiUpper(text);
    const QString needle = caseSensitive ? word : AsciiUpper(word);
    int count = 0;
    for (qsizetype found = NextOccurrence(haystack, needle, 0, partialMatch); found >= 0;
         found = NextOccurrence(haystack, needle, found + needle.size(), partialMatch)) {
        ++count;
        // Positions passed out are 1-based: a hit at index 5 is reported as 6.
        if (onMatch && !onMatch(static_cast<int>(found) + 1))
            break;
    }
    return count;
}

bool AlarmTextMatches(const QString& text, int searchType, const QString& searchText,
                      bool partialMatch)
{
    const auto found = [&](const QString& word) {
        // The callback stops at the first hit, so the count is 0 or 1 and serves as a yes or no.
        return ForEachOccurrence(text, word, false, partialMatch, [](int) { return false; }) > 0;
    };
    switch (searchType) {
    case stAnyWord: {
        const QStringList words = SearchWords(searchText);
        return std::any_of(words.begin(), words.end(), found);
    }
    case stAllWords: {
        const QStringList words = SearchWords(searchText);
        // A search text with no words fails here, just as std::any_of gives false for Any Word.
        return !words.isEmpty() && std::all_of(words.begin(), words.end(), found);
    }
    case stExactPhrase:
        // Every occurrence is examined: "OKAY OK" holds the whole word "OK".
        return found(searchText);
    default:
        return false;
    }
}

} // namespace tarvex
