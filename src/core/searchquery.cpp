/*
 * Turns search-box text into folded terms and finds where they occur in a text. Parse splits the
 * input on spaces and quotes and hands each term body to FoldedWords, which cuts it with WordSpans
 * and normalizes each word with Fold. MatchRanges applies the same two steps to the searched text,
 * so both sides are compared in one form.
 */
#include "core/searchquery.h"

#include <algorithm>

namespace tarvex {

namespace {

constexpr QChar kQuote = QLatin1Char('"');

// The characters a word is made of, as the index's tokenizer sees them: letters, digits and
// the marks that belong to them.
bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c.isMark();
}

// The folded words of a term body, in order; the characters between words vanish, so "e-mail"
// gives the two words e and mail.
QStringList FoldedWords(const QString& text)
{
    QStringList words;
    for (const auto& [start, length] : TSearchQuery::WordSpans(text))
        words << TSearchQuery::Fold(text.mid(start, length));
    return words;
}

} // namespace

QString TSearchQuery::Fold(const QString& word)
{
    // Decomposition splits an accented letter into its base letter and combining marks, so
    // dropping the marks below leaves "é" as "e".
    const QString decomposed = word.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (!c.isMark())
            folded += c;
    }
    folded = folded.toCaseFolded();
    folded.replace(QChar(0x00DF), QStringLiteral("ss"))
        .replace(QChar(0x1E9E), QStringLiteral("ss"));
    return folded;
}

std::vector<std::pair<int, int>> TSearchQuery::WordSpans(const QString& text)
{
    std::vector<std::pair<int, int>> spans;
    int start = -1;
    // The loop runs one step past the end, where inWord is false, so a word reaching the end is
    // still recorded; for "ab c" the spans are (0,2) and (3,1).
    for (int i = 0; i <= text.size(); ++i) {
        const bool inWord = i < text.size() && IsWordChar(text[i]);
        if (inWord && start < 0)
            start = i;
        else if (!inWord && start >= 0) {
            spans.emplace_back(start, i - start);
            start = -1;
        }
    }
    return spans;
}

TSearchQuery TSearchQuery::Parse(const QString& text)
{
    TSearchQuery query;
    // An odd number of quotes leaves one phrase open; refusing it here is what lets the phrase
    // branch below rely on finding its closing quote.
    if (text.count(kQuote) % 2 != 0) {
        query.m_error = QStringLiteral("The search has an unbalanced quote (\"): close the phrase "
                                       "with a second quote or remove the quote");
        return query;
    }
    int i = 0;
    const int size = text.size();
    while (i < size) {
        if (text[i].isSpace()) {
            ++i;
            continue;
        }
        TTerm term;
        // A minus leads an exclusion only in front of something; alone it is plain text.
        if (text[i] == QLatin1Char('-') && i + 1 < size && !text[i + 1].isSpace()) {
            term.Excluded = true;
            ++i;
        }
        QString body;
        if (text[i] == kQuote) {
            const int end = text.indexOf(kQuote, i + 1); // balanced: always found
            body = text.mid(i + 1, end - i - 1);
            i = end + 1;
            // Stars right after the closing quote make the phrase a prefix term, so "red ca"*
            // matches "red car".
            while (i < size && text[i] == QLatin1Char('*')) {
                term.Prefix = true;
                ++i;
            }
        } else {
            const int start = i;
            // A bare word also stops at a quote: abc"def" gives the word abc and then the phrase
            // def.
            while (i < size && !text[i].isSpace() && text[i] != kQuote)
                ++i;
            body = text.mid(start, i - start);
            // Any number of trailing stars counts as one prefix mark, so "car**" becomes car with
            // Prefix set; a body of stars alone yields no word and is dropped.
            while (body.endsWith(QLatin1Char('*'))) {
                term.Prefix = true;
                body.chop(1);
            }
        }
        term.Words = FoldedWords(body);
        // Punctuation alone holds no word to look for.
        if (!term.Words.isEmpty())
            query.m_terms.push_back(std::move(term));
    }
    return query;
}

bool TSearchQuery::HasIncluded() const
{
    return std::any_of(m_terms.begin(), m_terms.end(),
                       [](const TTerm& term) { return !term.Excluded; });
}

std::vector<std::pair<int, int>> TSearchQuery::MatchRanges(const QString& text) const
{
    const std::vector<std::pair<int, int>> spans = WordSpans(text);
    QStringList words;
    for (const auto& [start, length] : spans)
        words << Fold(text.mid(start, length));
    std::vector<bool> marked(spans.size(), false);
    for (const TTerm& term : m_terms) {
        if (term.Excluded)
            continue;
        // Slides the term's n words over every run of n consecutive text words, and every matching
        // run is marked, overlapping ones included.
        const int n = int(term.Words.size());
        for (int s = 0; s + n <= int(words.size()); ++s) {
            bool same = true;
            for (int k = 0; k < n && same; ++k) {
                const bool last = k == n - 1;
                same = (last && term.Prefix) ? words[s + k].startsWith(term.Words[k])
                                             : words[s + k] == term.Words[k];
            }
            if (same)
                std::fill(marked.begin() + s, marked.begin() + s + n, true);
        }
    }
    std::vector<std::pair<int, int>> ranges;
    // Starts are shifted by one because the result is 1-based; a word at 0 with length 3 yields
    // (1,3).
    for (size_t k = 0; k < spans.size(); ++k) {
        if (marked[k])
            ranges.emplace_back(spans[k].first + 1, spans[k].second);
    }
    return ranges;
}

} // namespace tarvex
