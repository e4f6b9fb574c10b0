#include "store/searchsql.h"

namespace tarvex {

namespace {

// A term as an FTS5 string: the words (which never hold a quote) as one phrase; the
// tokenizer reads them as it read the page texts.
QString TermText(const TSearchQuery::TTerm& term)
{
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

} // namespace

QString TSqliteSearch::MatchExpression(const TSearchQuery& query)
{
    const QString included = Joined(query, false, " AND ");
    const QString excluded = Joined(query, true, " OR ");
    if (included.isEmpty())
        return excluded;
    if (excluded.isEmpty())
        return included;
    return QStringLiteral("(%1) NOT (%2)").arg(included, excluded);
}

QString TSqliteSearch::TextCondition(const TSearchQuery& query, QVariantList& values)
{
    if (query.IsEmpty())
        return QString();
    values << MatchExpression(query);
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
    values << QStringLiteral("*[^%1-%2]*").arg(QChar(0x01)).arg(QChar(0x7F));
    return QStringLiteral("(Id IN (SELECT rowid FROM VelMessagesText WHERE VelMessagesText "
                          "MATCH :textMatch) OR MsgText GLOB :otherText)");
}

TSqliteSearch::TStatement TSqliteSearch::Select(const TSearchQuery& query,
                                                const TSearchCriteria& criteria)
{
    TStatement statement;
    QStringList conditions;
    const QString text = TextCondition(query, statement.Values);
    if (!text.isEmpty())
        conditions << text;
    if (criteria.Since != 0) {
        conditions << QStringLiteral("TimeReceived >= ?");
        statement.Values << criteria.Since;
    }
    if (criteria.Until != 0) {
        conditions << QStringLiteral("TimeReceived < ?");
        statement.Values << criteria.Until;
    }
    if (criteria.ChannelNo > 0) {
        conditions << QStringLiteral("ChannelNo = ?");
        statement.Values << criteria.ChannelNo;
    }
    if (criteria.Capcode >= 0) {
        conditions << QStringLiteral("Capcode = ?");
        statement.Values << criteria.Capcode;
    }
    statement.Text = QStringLiteral("SELECT * FROM VelMessages");
    if (!conditions.isEmpty())
        statement.Text += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    // Id breaks ties between equal times: newest is the order of arrival.
    statement.Text += QStringLiteral(" ORDER BY TimeReceived DESC, Id DESC");
    if (criteria.Limit > 0) {
        statement.Text += QStringLiteral(" LIMIT ?");
        statement.Values << criteria.Limit;
    }
    statement.Text += QLatin1Char(';');
    return statement;
}

} // namespace tarvex
