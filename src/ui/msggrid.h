#pragma once
// The message grid of the main window ("Running" and "Paused"): newest message on top, at most
// DisplayMsgNo rows, each hit in its filter's colours with its matched words highlighted.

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
