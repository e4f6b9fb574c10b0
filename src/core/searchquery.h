#pragma once
// A search typed into a search box, read the way people type them: words (all must occur, in
// any order and case), "a phrase", word* for a prefix and -word to leave pages out. Anything
// else is plain text and never an error; only an unbalanced quote is refused. The parsed terms
// are independent of any database: each store translates them into its own full-text syntax.

#include <QString>
#include <QStringList>
#include <vector>

namespace tarvex {

class TSearchQuery {
public:
    // One word, phrase or prefix; Words are the term's words folded for comparison (see Fold).
    struct TTerm {
        QStringList Words;
        bool Prefix = false;   // the last word may go on
        bool Excluded = false; // pages holding the term are left out
    };

    // An unbalanced quote leaves the query invalid, with Error saying so.
    static TSearchQuery Parse(const QString& text);

    bool IsValid() const { return m_error.isEmpty(); }
    const QString& Error() const { return m_error; }
    const std::vector<TTerm>& Terms() const { return m_terms; }
    // No term has a word left: the query keeps every page.
    bool IsEmpty() const { return m_terms.empty(); }
    bool HasIncluded() const;

    // Where the included terms occur in a text, as 1-based (position, length) pairs in text
    // order, for marking them as a filter's matched words are marked.
    std::vector<std::pair<int, int>> MatchRanges(const QString& text) const;

    // The form words are compared in: letters without their accents, case folded, "ß" as "ss".
    static QString Fold(const QString& word);
    // The words of a text (runs of letters and digits) as (start, length), 0-based.
    static std::vector<std::pair<int, int>> WordSpans(const QString& text);

private:
    std::vector<TTerm> m_terms;
    QString m_error;
};

} // namespace tarvex
