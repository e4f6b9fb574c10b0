#pragma once
// The message grid of the main window ("Running" and "Paused"): newest message on top, at most
// DisplayMsgNo rows, each hit in its filter's colours with its matched words highlighted.

#include "core/searchquery.h"
#include "ui/velgrid.h"

#include <optional>

namespace tarvex {

class TVelSystem;

class TMsgGrid : public TVelGrid {
    Q_OBJECT
public:
    // The system is not owned and must outlive the grid.
    TMsgGrid(QWidget* parent, const QString& name, TVelSystem& system);

    QString TagName(int tag) const override;
    void DefaultColumns() override;
    // The newest MaxRows stored messages through the filters again, without counting them as
    // traffic: a hit shows its filter's colours, a page of a channel that shows filtered
    // messages only is left out.
    void Reload() override;

    void AddRow(const TVelMessage& message);
    // The page (and its hits) shown without an Id was stored under this one.
    void SetStoredId(quint64 serial, int id);
    // Stored pages found by a search, one row each in the order given: in the colours of the
    // first filter they hit (the filters run again without counting), with the words the
    // search found marked.
    void ShowFound(const TVelMessages& pages, const TSearchQuery& query);
    // Columns and appearance of another grid (the search shows pages as the main grid does).
    void LookLike(const TMsgGrid& source);
    // The rows of the page with this repeat key show the new count.
    void UpdateRepeats(quint64 key, int repeats, int heardOn);
    // "3 (ch 1, 2)" for a page heard three times on channels 1 and 2; empty when heard once.
    static QString RepeatsText(int repeats, int heardOn);
    // The tag of the "Repeats" column, after the message's own fields.
    static constexpr int RepeatsTag = 19;
    // The cell of the first column of the tag for a message.
    static QString MessageCellText(int tag, const TVelMessage& message);
    // Whether the tag's cells hold numbers (the id, channel, capcode, baud rate, filter id).
    static bool IsNumberTag(int tag);

    // "Message Text" and "Capcode" of a row; empty when the grid has no such column.
    QString MessageTextAt(int row) const;
    QString CapcodeAt(int row) const;
    // The colour record of the row's "Message Text" cell, or none.
    std::optional<TGridColor> MessageTextColours(int row) const;
    bool HasCapcodeColumn() const { return ColumnOfTag(2) >= 0; }
    // Asks, then deletes every stored message and empties the grid; true when deleted.
    bool ConfirmDeleteAll();

private:
    TGridRow MakeRow(const TVelMessage& message) const;

    TVelSystem& m_system;
};

} // namespace tarvex
