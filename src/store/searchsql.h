#pragma once
// The full-text search of the message store, one class per SQL dialect: a parsed search and its
// limits become one SELECT over VelMessages that the engine's own index answers. Nothing else
// knows the syntax.

#include "core/datetime.h"
#include "core/searchquery.h"

#include <QString>
#include <QVariantList>

namespace tarvex {

// What a search looks for; a bound at 0 (or -1 for the capcode) does not limit.
struct TSearchCriteria {
    QString Text;
    TDateTime Since = 0; // from this time on
    TDateTime Until = 0; // before this time
    int ChannelNo = 0;
    int Capcode = -1;
    int Limit = 0;
};

// A SELECT with its values, bound in order.
struct TSearchStatement {
    QString Text;
    QVariantList Values;
};

class TSqliteSearch {
public:
    using TStatement = TSearchStatement;
    // The pages of a valid query within the limits, newest first.
    static TStatement Select(const TSearchQuery& query, const TSearchCriteria& criteria);
    // "Id IN (...)" / "Id NOT IN (...)" for the terms of the query, with its values appended;
    // empty when the query keeps every page. For statements that add limits of their own.
    static QString TextCondition(const TSearchQuery& query, QVariantList& values);
    // The index's MATCH expression: included terms all present, excluded ones absent. With
    // only excluded terms: the expression of any of them (the caller negates it).
    static QString MatchExpression(const TSearchQuery& query);

    // For a search that keeps whole words of ASCII letters and digits (the reports' word
    // search): a condition that keeps at least every page such a search keeps, so that it can
    // stand in for reading every page. Each phrase is plain words joined by spaces; all must
    // occur, or any with `any`. The index's word boundaries are those of the search in a text
    // of ASCII characters; a page with any other character is always kept for the search to
    // judge. Named parameters :textMatch and :otherText, appended to values in that order.
    static QString WordCandidates(const QStringList& phrases, bool any, QVariantList& values);
};

// PostgreSQL's own text search over the page texts folded as the query words are (lower
// case, accents removed, "ß" as "ss", punctuation as spaces) and split by the 'simple'
// configuration. The user's words are bound values, never part of the statement.
class TPostgresSearch {
public:
    // The pages of a valid query within the limits, newest first; $n parameters.
    static TSearchStatement Select(const TSearchQuery& query, const TSearchCriteria& criteria);
    // One row with a true value when the store has what the search needs.
    static QString ReadySql();
    // The statements, in this order, that give a store made before the search what it needs;
    // each leaves what is already there alone.
    static const QStringList& PrepareSql();
};

} // namespace tarvex
