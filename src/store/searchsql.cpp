/*
 * Turns a parsed search and its limits into one SELECT over VelMessages, for SQLite through the
 * VelMessagesText MATCH index and for PostgreSQL through a tsvector over folded text. Both
 * dialects build their text condition first and hand it to Limited, which appends the time,
 * channel, capcode and row limits as further bound values and fixes the newest-first order. Values
 * are appended in the order their placeholders appear, so term values always take the lowest $n
 * numbers.
 */
#include "store/searchsql.h"

namespace tarvex {

namespace {

// A term as an FTS5 string: the words (which never hold a quote) as one phrase; the
// tokenizer reads them as it read the page texts.
QString TermText(const TSearchQuery::TTerm& term)
{
    // E.g. words {"fire", "alarm"} with Prefix give "fire alarm" *, where the star makes the
    // phrase's last word a prefix.
    QString text = QLatin1Char('"') + term.Words.join(QLatin1Char(' ')) + QLatin1Char('"');
    if (term.Prefix)
        text += QStringLiteral(" *");
    return text;
}

QString Joined(const TSearchQuery& query, bool excluded, const char* glue)
{
    QStringList parts;
    for (const TSearchQuery::TTerm& term : query.Terms()) {
        if (term.Excluded == excluded)
            parts << TermText(term);
    }
    return parts.join(QLatin1String(glue));
}

// The statement of a text condition (none when empty) within the limits, newest first;
// placeholder(n) names the n-th value.
template <class TPlaceholder>
TSearchStatement Limited(const QString& text, const TSearchCriteria& criteria,
                         TSearchStatement statement, TPlaceholder placeholder)
{
    QStringList conditions;
    if (!text.isEmpty())
        conditions << text;
    const auto bound = [&](const char* condition, const QVariant& value) {
        statement.Values << value;
        // The value is appended first, so placeholder gets its 1-based position: after two
        // PostgreSQL term values, Since becomes $3; SQLite ignores the number.
        conditions << QLatin1String(condition) + placeholder(int(statement.Values.size()));
    };
    // A zero time, a channel of 0 or less, a negative capcode and a limit of 0 or less each leave
    // their bound out.
    if (criteria.Since != 0)
        bound("TimeReceived >= ", criteria.Since);
    if (criteria.Until != 0)
        bound("TimeReceived < ", criteria.Until);
    if (criteria.ChannelNo > 0)
        bound("ChannelNo = ", criteria.ChannelNo);
    if (criteria.Capcode >= 0)
        bound("Capcode = ", criteria.Capcode);
    statement.Text = QStringLiteral("SELECT * FROM VelMessages");
    if (!conditions.isEmpty())
        statement.Text += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    // Id breaks ties between equal times: newest is the order of arrival.
    statement.Text += QStringLiteral(" ORDER BY TimeReceived DESC, Id DESC");
    if (criteria.Limit > 0) {
        statement.Values << criteria.Limit;
        statement.Text += QStringLiteral(" LIMIT ") + placeholder(int(statement.Values.size()));
    }
    statement.Text += QLatin1Char(';');
    return statement;
}

} // namespace

QString TSqliteSearch::MatchExpression(const TSearchQuery& query)
{
    const QString included = Joined(query, false, " AND ");
    const QString excluded = Joined(query, true, " OR ");
    if (included.isEmpty())
        return excluded;
    if (excluded.isEmpty())
        return included;
    // E.g. included a, b and excluded c, d give ("a" AND "b") NOT ("c" OR "d").
    return QStringLiteral("(%1) NOT (%2)").arg(included, excluded);
}

QString TSqliteSearch::TextCondition(const TSearchQuery& query, QVariantList& values)
{
    if (query.IsEmpty())
        return QString();
    values << MatchExpression(query);
    // With no included term the expression lists the excluded ones, and NOT IN turns it into their
    // absence; the single ? takes the value appended above.
    return QStringLiteral("Id %1 (SELECT rowid FROM VelMessagesText WHERE VelMessagesText "
                          "MATCH ?)")
        .arg(query.HasIncluded() ? QStringLiteral("IN") : QStringLiteral("NOT IN"));
}

QString TSqliteSearch::WordCandidates(const QStringList& phrases, bool any, QVariantList& values)
{
    QStringList terms;
    for (const QString& phrase : phrases)
        terms << QLatin1Char('"') + phrase + QLatin1Char('"');
    values << terms.join(any ? QStringLiteral(" OR ") : QStringLiteral(" AND "));
    // Matches any text holding a character outside U+0001..U+007F, so such pages pass to the word
    // search whatever the index says.
    values << QStringLiteral("*[^%1-%2]*").arg(QChar(0x01)).arg(QChar(0x7F));
    return QStringLiteral("(Id IN (SELECT rowid FROM VelMessagesText WHERE VelMessagesText "
                          "MATCH :textMatch) OR MsgText GLOB :otherText)");
}

TSearchStatement TSqliteSearch::Select(const TSearchQuery& query, const TSearchCriteria& criteria)
{
    TSearchStatement statement;
    const QString text = TextCondition(query, statement.Values);
    // The text condition's one value is bound before the limits, matching the order of the ? marks
    // in the statement.
    return Limited(text, criteria, std::move(statement), [](int) { return QStringLiteral("?"); });
}

namespace {

// A term as a tsquery of bound values run through the folding function of the index.
QString PostgresTerm(const TSearchQuery::TTerm& term, TSearchStatement& statement)
{
    const auto bound = [&statement](const QString& value) {
        statement.Values << value;
        return QStringLiteral("$%1").arg(statement.Values.size());
    };
    const auto phrase = [&bound](const QStringList& words) {
        return QStringLiteral("phraseto_tsquery('simple', TarvexSearchText(%1))")
            .arg(bound(words.join(QLatin1Char(' '))));
    };
    if (!term.Prefix)
        return phrase(term.Words);
    // The last word as a quoted lexeme: a quote or backslash the folding leaves is escaped,
    // so no text is read as an operator.
    const QString prefix =
        QStringLiteral("to_tsquery('simple', '''' || replace(replace(TarvexSearchText(%1), "
                       "'\\', '\\\\'), '''', '''''') || ''':*')")
            .arg(bound(term.Words.last()));
    // One word is the prefix query alone; longer terms join the leading phrase to it with
    // tsquery_phrase, so the prefix word must follow directly.
    if (term.Words.size() == 1)
        return prefix;
    return QStringLiteral("tsquery_phrase(%1, %2)")
        .arg(phrase(term.Words.mid(0, term.Words.size() - 1)), prefix);
}

} // namespace

TSearchStatement TPostgresSearch::Select(const TSearchQuery& query, const TSearchCriteria& criteria)
{
    TSearchStatement statement;
    QStringList parts;
    for (const TSearchQuery::TTerm& term : query.Terms()) {
        const QString text = PostgresTerm(term, statement);
        // Terms are joined with &&, an excluded one negated with !!; the tsvector expression is
        // the one indexed in PrepareSql so the index can answer it.
        parts << (term.Excluded ? QStringLiteral("!!") + text : text);
    }
    QString condition;
    if (!parts.isEmpty())
        condition = QStringLiteral("to_tsvector('simple', TarvexSearchText(MsgText)) @@ (%1)")
                        .arg(parts.join(QStringLiteral(" && ")));
    return Limited(condition, criteria, std::move(statement),
                   [](int n) { return QStringLiteral("$%1").arg(n); });
}

QString TPostgresSearch::ReadySql()
{
    return QStringLiteral("SELECT to_regprocedure('tarvexsearchtext(text)') IS NOT NULL AND "
                          "to_regclass('velmessagessearch') IS NOT NULL;");
}

// The extension comes first because the function calls unaccent, and the function precedes the
// index whose expression calls it; IMMUTABLE is what PostgreSQL requires of functions in an index
// expression.
const QStringList& TPostgresSearch::PrepareSql()
{
    // As in the schema of a new store.
    static const QStringList statements = {
        QStringLiteral("CREATE EXTENSION IF NOT EXISTS unaccent;"),
        QStringLiteral(
            "CREATE OR REPLACE FUNCTION TarvexSearchText(value TEXT) RETURNS TEXT LANGUAGE sql "
            "IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT regexp_replace(replace(lower("
            "unaccent('unaccent'::regdictionary, value)), 'ß', 'ss'), '[[:punct:]]+', ' ', 'g') "
            "$$;"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS VelMessagesSearch ON VelMessages USING GIN "
                       "(to_tsvector('simple', TarvexSearchText(MsgText)));"),
    };
    return statements;
}

} // namespace tarvex
