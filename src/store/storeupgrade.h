#pragma once
// Brings a message store made by an earlier version up to the current shape, once, at the
// first start: the repeat columns of VelMessages and the full-text index of the page texts
// with the triggers that keep it in step with every edit and deletion. New pages are indexed
// in batches up to a mark (VelMessagesIndexed): by the store when it commits them, and at
// each opening for pages past the mark (left by a stop or another program). Nothing stored is
// changed. All of it is one transaction, so a store is either upgraded whole or left as it
// was.

#include "core/object.h"

#include <QStringList>

class QSqlDatabase;

namespace tarvex {

class TStoreUpgrade {
public:
    // The index of the page texts (FTS5, rowid = VelMessages.Id) and the view it reads
    // them from.
    static const char* const IndexTable;
    // "ß" is indexed as "ss" (the tokenizer removes accents but keeps "ß"); the same SQL
    // expression is used by the view, the triggers and the first build, so the index always
    // holds exactly what a rebuild would put there.
    static QString FoldedTextSql(const QString& column);

    // Upgrades the store on the open connection when it needs it; progress gets a line now and
    // then while a large store is indexed. Raises EVelException (naming the path) when the
    // upgrade fails; the store is then unchanged.
    static void Run(const QSqlDatabase& db, const QString& path, const TProgress& progress);
    // The statements, in this order, that index the pages stored past the mark and move the
    // mark past them: one index segment for the lot.
    static const QStringList& IndexNewPagesSql();
    // True when the index is in place.
    static bool HasIndex(const QSqlDatabase& db);
};

} // namespace tarvex
