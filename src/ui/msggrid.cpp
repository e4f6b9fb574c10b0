/*
 * Turns messages into grid rows and keeps those rows current. MakeRow builds one row: a text for
 * each column's display tag, filter-hit or grid colours, and the match ranges on the first
 * message-text column. Reload and ShowFound run the stored messages through the filters again, so
 * hits show their filter's data and colours, and then replace all rows at once. SetStoredId and
 * UpdateRepeats change rows already shown, found by serial or by repeat key.
 */
#include "ui/msggrid.h"

#include "core/textutils.h"
#include "filtering/filter.h"
#include "intake/channel.h"
#include "notify/outmsg.h"
#include "store/dataaccess.h"
#include "system/velsystem.h"

namespace tarvex {

TMsgGrid::TMsgGrid(QWidget* parent, const QString& name, TVelSystem& system)
    : TVelGrid(parent, name, &system.DataAccess()), m_system(system)
{
    // Columns may take tags from 0 up to RepeatsTag, which is the one tag that is not a message
    // field.
    Fields().SetTagRange(0, RepeatsTag);
    SetMaxRows(system.Settings().DisplayMsgNo);
    SetFillTag(7); // the message text takes the width the window has to spare
}

QString TMsgGrid::TagName(int tag) const
{
    // RepeatsTag is named here; any other tag indexes the message field names, and a tag outside
    // that list gets an empty name.
    if (tag == RepeatsTag)
        return QStringLiteral("Repeats");
    const QStringList& names = TVelMessage::FieldNameList();
    return tag >= 0 && tag < names.size() ? names[tag] : QString();
}

void TMsgGrid::DefaultColumns()
{
    // Each default column is given as a caption, a display tag and a width.
    AddDefaultColumn(QStringLiteral("Id"), 0, 60);
    AddDefaultColumn(QStringLiteral("Channel"), 1, 64);
    AddDefaultColumn(QStringLiteral("Capcode"), 2, 80);
    AddDefaultColumn(QStringLiteral("Date/Time"), 8, 162);
    AddDefaultColumn(QStringLiteral("Filter"), 12, 76);
    AddDefaultColumn(QStringLiteral("Message Text"), 7, 400);
    AddDefaultColumn(QStringLiteral("Repeats"), RepeatsTag, 90);
}

bool TMsgGrid::IsNumberTag(int tag)
{
    // These are the tags whose cells hold numbers: id, channel, capcode, baud rate (5) and filter
    // id (11).
    return tag == 0 || tag == 1 || tag == 2 || tag == 5 || tag == 11;
}

QString TMsgGrid::MessageCellText(int tag, const TVelMessage& m)
{
    switch (tag) {
    case 0:
        // An id of 0 or less shows an empty cell rather than a number.
        return m.Id > 0 ? QString::number(m.Id) : QString(); // not (yet) stored
    case 1:
        return QString::number(m.ChannelNo);
    case 2:
        return QString::number(m.Capcode);
    case 3:
        return m.LevelText();
    case 4:
        return m.Protocol;
    case 5:
        return QString::number(m.BaudRate);
    case 6:
        return m.CapcodeId;
    case 7:
        return m.MsgText;
    case 8:
        return VelDateTimeText(m.TimeReceived);
    case 10:
        return m.Filtered ? QStringLiteral("True") : QStringLiteral("False");
    case 11:
        return QString::number(m.FilterId);
    case 12:
        return FilterTypeName(m.FilterType);
    case 13:
        return m.FilterName;
    case 14:
        return m.FilterCriteria;
    case 16:
        return m.EmailList() ? m.EmailList()->GetAddressesText() : QString();
    case 17:
        return m.PageList() ? m.PageList()->GetAddressesText() : QString();
    case 18:
        return m.SMSList() ? m.SMSList()->GetAddressesText() : QString();
    case RepeatsTag:
        return RepeatsText(m.Repeats, m.HeardOn);
    default:
        return QString(); // 9 and 15 stay empty
    }
}

TGridRow TMsgGrid::MakeRow(const TVelMessage& message) const
{
    TGridRow row;
    row.Serial = message.Serial;
    row.RepeatKey = message.RepeatKey;
    // A hit takes its filter's background and text colours unless the grid is set to use its own
    // colours for every row.
    if (message.Filtered && !UseGridColour()) {
        row.Background = message.FilterColor;
        row.FontColour = message.TextColor;
    } else {
        row.Background = GridColour();
        row.FontColour = GridFontColour();
    }
    const int columns = Fields().Count();
    row.Texts.reserve(size_t(columns));
    for (int c = 0; c < columns; ++c) {
        const int tag = Fields().Field(c)->MsgDisplayTag();
        // Tags 16..18 make the message's recipient lists; only hits carry any.
        row.Texts.push_back(tag >= 16 && !message.Filtered ? QString()
                                                           : MessageCellText(tag, message));
        // Only the first column with the message-text tag records the match ranges, so a second
        // such column is drawn without highlights.
        if (tag == 7 && row.RangeColumn < 0) {
            row.RangeColumn = c;
            for (int i = 0; i < message.MatchPositionCount(); ++i)
                row.Ranges.push_back(*message.MatchPosition(i));
        }
    }
    return row;
}

void TMsgGrid::AddRow(const TVelMessage& message)
{
    AddGridRow(MakeRow(message));
}

void TMsgGrid::SetStoredId(quint64 serial, int id)
{
    // A stored message gets its id after its row is already shown, so every id column of the row
    // with this serial is rewritten.
    for (int c = 0; c < Fields().Count(); ++c) {
        if (TagOfColumn(c) == 0)
            Model().SetPageText(serial, c, QString::number(id));
    }
}

QString TMsgGrid::RepeatsText(int repeats, int heardOn)
{
    // Example: repeats 3 with heardOn 0b101 gives "3 (ch 1, 3)". Repeats of 1 or less give an
    // empty cell, and only bits for channels 1 to 30 are read.
    if (repeats <= 1)
        return QString();
    QStringList channels;
    for (int channel = 1; channel <= 30; ++channel) {
        if (heardOn & (1 << (channel - 1)))
            channels << QString::number(channel);
    }
    if (channels.isEmpty())
        return QString::number(repeats);
    return QStringLiteral("%1 (ch %2)").arg(repeats).arg(channels.join(QStringLiteral(", ")));
}

void TMsgGrid::UpdateRepeats(quint64 key, int repeats, int heardOn)
{
    // Key 0 means the message has no repeat key, so no row is matched. Otherwise every row sharing
    // the key gets the new text, unless the grid has no Repeats column.
    if (key == 0)
        return;
    const int column = ColumnOfTag(RepeatsTag);
    for (int row = 0; row < Model().RowCount(); ++row) {
        if (Model().Row(row).RepeatKey == key && column >= 0)
            Model().SetText(row, column, RepeatsText(repeats, heardOn));
    }
}

void TMsgGrid::ShowFound(const TVelMessages& pages, const TSearchQuery& query)
{
    std::deque<TGridRow> rows;
    TVelFilters& filters = m_system.Filters();
    TVelChannels& channels = m_system.Channels();
    for (const TVelMessageRec& rec : pages) {
        std::unique_ptr<TVelMessage> message = TVelMessage::CreateFromRec(rec);
        message->TimeReceived = rec.TimeReceived;
        THits hits;
        // The channels' read lock is held only while hits are pruned. The first remaining hit is
        // shown in place of the plain message, with its match ranges replaced by the query's.
        if (filters.Match(*message, hits, false)) {
            TReadLock lock(channels);
            channels.PruneHitsAll(hits);
        }
        TVelMessage& shown = hits.empty() ? *message : *hits.front();
        shown.ClearMatchPositions();
        for (const auto& [position, length] : query.MatchRanges(shown.MsgText))
            shown.AddMatchPosition(position, length);
        rows.push_back(MakeRow(shown));
    }
    // Selection signals are blocked while all rows are swapped, so listeners do not react to the
    // transient selection.
    const QSignalBlocker block(selectionModel());
    Model().SetRows(std::move(rows));
}

void TMsgGrid::LookLike(const TMsgGrid& source)
{
    SetGridFont(source.FontName(), source.FontSize());
    SetGridColours(source.GridColour(), source.GridFontColour());
    SetUseGridColour(source.UseGridColour());
    SetWordWrap(source.WordWrap());
    SetVerticalMargin(source.VerticalMargin());
    ApplyFields(&source.Fields());
}

void TMsgGrid::Reload()
{
    // Rows are cleared before the stored messages are loaded again. Each row is pushed to the
    // front, giving newest first, as the existing comment on the row list says.
    ClearRows();
    TVelGrid::Reload();
    std::deque<std::unique_ptr<TVelMessage>> queue;
    m_system.DataAccess().LoadRecentMessages(queue, MaxRows());
    std::deque<TGridRow> rows; // newest first, as AddRow would leave them
    TVelFilters& filters = m_system.Filters();
    TVelChannels& channels = m_system.Channels();
    THits hits;
    for (auto& message : queue) {
        // A hit adds a row for each pruned hit. The reused hit list is cleared so the next message
        // starts empty.
        if (filters.Match(*message, hits, false)) {
            {
                TReadLock lock(channels);
                channels.PruneHitsAll(hits);
            }
            for (const auto& hit : hits)
                rows.push_front(MakeRow(*hit));
            hits.clear();
            continue;
        }
        const TVelChannel* channel = channels.FindChannel(message->ChannelNo);
        // A message that no filter matched is shown unless its channel exists and has the
        // show-filtered-only switch on.
        if (!channel || !channel->GetSwitch(csShowFilteredOnly))
            rows.push_front(MakeRow(*message));
    }
    // One message can yield several hit rows, so the list is cut back to MaxRows from the back,
    // dropping the oldest. A MaxRows of 0 leaves it uncut.
    if (MaxRows() > 0 && int(rows.size()) > MaxRows())
        rows.resize(size_t(MaxRows()));
    const QSignalBlocker block(selectionModel());
    Model().SetRows(std::move(rows));
}

QString TMsgGrid::MessageTextAt(int row) const
{
    const int column = ColumnOfTag(7);
    return column < 0 ? QString() : CellText(row, column);
}

QString TMsgGrid::CapcodeAt(int row) const
{
    const int column = ColumnOfTag(2);
    return column < 0 ? QString() : CellText(row, column);
}

std::optional<TGridColor> TMsgGrid::MessageTextColours(int row) const
{
    const TGridRow* r = Model().RowAt(row);
    if (!r || ColumnOfTag(7) < 0)
        return std::nullopt;
    TGridColor colours{r->Background, r->FontColour, {}};
    // Ranges are given only when the row's range column is still the message-text column.
    // Otherwise just the colours are returned.
    if (r->RangeColumn == ColumnOfTag(7))
        colours.Ranges = r->Ranges;
    return colours;
}

bool TMsgGrid::ConfirmDeleteAll()
{
    // If the user declines, nothing is deleted and false is returned. Otherwise the store is
    // emptied before the grid rows are cleared.
    if (!ConfirmDelete(QStringLiteral("All stored messages will be deleted permanently.%1Delete "
                                      "anyway?")
                           .arg(QStringLiteral("\r\n"))))
        return false;
    m_system.DataAccess().DeleteAllMessages();
    ClearRows();
    return true;
}

} // namespace tarvex
