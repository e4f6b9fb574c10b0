/*
 * A table view whose columns are the grid's stored TVelFields and whose rows are TGridRow values
 * kept newest-first in a deque by TGridModel. The model reads its column count and header titles
 * directly from the fields, so every change to the field list is followed by a model reset or a
 * matching column operation. The grid clears m_handlers around its own header changes, so
 * OnSectionMoved and OnSectionResized act only on the user's changes. TGridDelegate paints each
 * cell in the row's or the grid's colours and highlights the row's match ranges in its
 * RangeColumn. The appearance is a MsgGrid row saved by SaveAppearance and read by Reload; the
 * columns are saved field by field when there is a database.
 */
#include "ui/velgrid.h"

#include "core/exceptions.h"
#include "core/messageboxes.h"
#include "core/textutils.h"
#include "store/dataaccess.h"
#include "ui/alertpopup.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <utility>

namespace tarvex {

// --- TGridModel ----------------------------------------------------------------------------

TGridModel::TGridModel(const TVelFields& fields, QObject* parent)
    : QAbstractTableModel(parent), m_fields(fields)
{
}

int TGridModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: any valid parent has no rows or columns.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_fields.Count();
}

QString TGridModel::Text(int row, int column) const
{
    if (row < 0 || row >= RowCount())
        return QString();
    const TGridRow& r = m_rows[size_t(row)];
    // A row with fewer texts than columns reads as empty text in the missing cells.
    return column >= 0 && column < int(r.Texts.size()) ? r.Texts[size_t(column)] : QString();
}

const TGridRow* TGridModel::RowAt(int row) const
{
    return row >= 0 && row < RowCount() ? &m_rows[size_t(row)] : nullptr;
}

QVariant TGridModel::data(const QModelIndex& index, int role) const
{
    const TGridRow* row = RowAt(index.row());
    if (!row)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return Text(index.row(), index.column());
    case Qt::BackgroundRole:
        // Colours go through the converter the grid installs; without one the colour roles are
        // left empty.
        return m_convert ? m_convert(m_useGridColours ? m_gridBackground : row->Background)
                         : QVariant();
    case Qt::ForegroundRole:
        return m_convert ? m_convert(m_useGridColours ? m_gridFont : row->FontColour) : QVariant();
    default:
        return {};
    }
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Anything other than a horizontal display title falls back to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= m_fields.Count())
        return QAbstractTableModel::headerData(section, orientation, role);
    return m_fields.Field(section)->Name();
}

void TGridModel::InsertTop(TGridRow row)
{
    // The texts are padded or cut to one per field before insertion.
    row.Texts.resize(size_t(m_fields.Count()));
    beginInsertRows({}, 0, 0);
    // The newest row goes to index 0, and RemoveLast drops the oldest from the end.
    m_rows.push_front(std::move(row));
    endInsertRows();
}

void TGridModel::SetPageText(quint64 serial, int column, const QString& text)
{
    // Every row with this serial gets the text; rows with other serials, or too few texts, are
    // skipped.
    for (size_t r = 0; r < m_rows.size(); ++r) {
        TGridRow& row = m_rows[r];
        if (row.Serial != serial || size_t(column) >= row.Texts.size())
            continue;
        row.Texts[size_t(column)] = text;
        const QModelIndex cell = index(int(r), column);
        Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
    }
}

void TGridModel::SetText(int row, int column, const QString& text)
{
    if (row < 0 || row >= RowCount() || column < 0 ||
        size_t(column) >= m_rows[size_t(row)].Texts.size())
        return;
    m_rows[size_t(row)].Texts[size_t(column)] = text;
    const QModelIndex cell = index(row, column);
    Q_EMIT dataChanged(cell, cell);
}

void TGridModel::RemoveLast()
{
    if (m_rows.empty())
        return;
    beginRemoveRows({}, RowCount() - 1, RowCount() - 1);
    m_rows.pop_back();
    endRemoveRows();
}

void TGridModel::SetRows(std::deque<TGridRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    for (TGridRow& row : m_rows)
        row.Texts.resize(size_t(m_fields.Count()));
    endResetModel();
}

void TGridModel::Clear()
{
    SetRows({});
}

void TGridModel::ResetColumns()
{
    beginResetModel();
    for (TGridRow& row : m_rows)
        row.Texts.resize(size_t(m_fields.Count()));
    endResetModel();
}

void TGridModel::MoveColumn(int from, int to)
{
    // The fields are in their new order already; the cells follow.
    beginResetModel();
    for (TGridRow& row : m_rows) {
        // Rows too short for either index are left as they are.
        if (from >= int(row.Texts.size()) || to >= int(row.Texts.size()))
            continue;
        QString text = std::move(row.Texts[size_t(from)]);
        row.Texts.erase(row.Texts.begin() + from);
        row.Texts.insert(row.Texts.begin() + to, std::move(text));
        // Example: moving 1 to 3 shifts the old columns 2 and 3 to 1 and 2, so a RangeColumn of 3
        // becomes 2 and one of 1 becomes 3.
        if (row.RangeColumn == from)
            row.RangeColumn = to;
        else if (from < to && row.RangeColumn > from && row.RangeColumn <= to)
            --row.RangeColumn;
        else if (from > to && row.RangeColumn >= to && row.RangeColumn < from)
            ++row.RangeColumn;
    }
    endResetModel();
}

void TGridModel::RemoveColumn(int column)
{
    beginResetModel();
    for (TGridRow& row : m_rows) {
        if (column < int(row.Texts.size()))
            row.Texts.erase(row.Texts.begin() + column);
        // The ranges belonged to the removed column and go with it.
        if (row.RangeColumn == column) {
            row.RangeColumn = -1;
            row.Ranges.clear();
        } else if (row.RangeColumn > column) {
            --row.RangeColumn;
        }
    }
    endResetModel();
}

void TGridModel::AppendColumn()
{
    // The field is already in the list; resizing every row's texts adds the new empty cell.
    ResetColumns();
}

void TGridModel::SetUseGridColours(bool use, TColor background, TColor font)
{
    m_useGridColours = use;
    m_gridBackground = background;
    m_gridFont = font;
    // Repaints every cell; with no rows there is nothing to signal.
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0, 0), index(RowCount() - 1, columnCount() - 1));
}

// --- TGridDelegate -------------------------------------------------------------------------

TGridDelegate::TGridDelegate(TVelGrid& grid) : QStyledItemDelegate(&grid), m_grid(grid) {}

// Line breaks kept in place (same length), so that the ranges still fit the text.
static QString DisplayText(const QString& text, bool wrap)
{
    QString shown = text;
    for (QChar& c : shown) {
        // In wrap mode a line separator gives a break that QTextLayout honours; otherwise a
        // newline becomes a space. A carriage return always becomes a space, so "a\r\nb" shows
        // unwrapped as "a", two spaces and "b", with its length unchanged.
        if (c == QLatin1Char('\n'))
            c = wrap ? QChar(QChar::LineSeparator) : QLatin1Char(' ');
        else if (c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return shown;
}

void TGridDelegate::DrawText(QPainter& painter, const QRect& rect, const QFont& font,
                             const QColor& colour, const QString& text,
                             const std::vector<TMatchPosition>& ranges, bool wrap, int margin,
                             bool plain)
{
    const QString shown = DisplayText(text, wrap);
    QTextLayout layout(shown, font, painter.device());
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    // plain is set when the grid colours are in use, and then nothing is highlighted.
    if (!plain) {
        for (const TMatchPosition& range : ranges) {
            // Ranges come with the message; one that does not fit the text is left out.
            const int start = range.Position - 1;
            if (start < 0 || range.Length <= 0 || start >= shown.size())
                continue;
            QTextLayout::FormatRange format;
            format.start = start;
            format.length = std::min<int>(range.Length, int(shown.size()) - start);
            format.format.setBackground(QColor(0x00, 0x00, 0x80));
            format.format.setForeground(QColor(0xFF, 0xFF, 0x00));
            formats << format;
        }
    }
    layout.beginLayout();
    qreal y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Unwrapped text gets one very wide line, which the clip rectangle then cuts.
        line.setLineWidth(wrap ? rect.width() : 1e6);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    painter.save();
    painter.setClipRect(rect);
    painter.setPen(colour);
    // Drawn as selections: their background and text colour replace the cell's.
    layout.draw(&painter, QPointF(rect.left(), rect.top() + (wrap ? 0 : margin)), formats);
    painter.restore();
}

void TGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const
{
    const TGridRow* row = m_grid.Model().RowAt(index.row());
    if (!row) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const bool selected = option.state & QStyle::State_Selected;
    const bool useGrid = m_grid.UseGridColour();
    // A selected cell takes colours from SystemColor. Otherwise it takes the grid's colours when
    // UseGridColour is set, and the row's colours when it is not.
    const QColor background =
        selected ? m_grid.ToColour(SystemColor(13))
                 : m_grid.ToColour(useGrid ? m_grid.GridColour() : row->Background);
    const QColor text = selected
                            ? m_grid.ToColour(SystemColor(14))
                            : m_grid.ToColour(useGrid ? m_grid.GridFontColour() : row->FontColour);
    painter->fillRect(option.rect, background);
    static const std::vector<TMatchPosition> kNone;
    // Only the row's RangeColumn gets its ranges; every other cell gets the empty list.
    const bool hasRanges = row->RangeColumn == index.column();
    // The text is inset by two pixels on the left and right.
    DrawText(*painter, option.rect.adjusted(2, 0, -2, 0), option.font, text,
             m_grid.Model().Text(index.row(), index.column()), hasRanges ? row->Ranges : kNone,
             m_grid.WordWrap(), m_grid.VerticalMargin(), useGrid);
}

QSize TGridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Unwrapped rows all have the fixed line height. Wrapped rows are measured with the grid font
    // at the column width less the padding, with a minimum of 10 pixels.
    if (!m_grid.WordWrap())
        return QSize(m_grid.columnWidth(index.column()), m_grid.LineHeight());
    const QFontMetrics metrics(m_grid.GridFont());
    const int width = std::max(10, m_grid.columnWidth(index.column()) - 4);
    const QRect bounds =
        metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap,
                             DisplayText(m_grid.Model().Text(index.row(), index.column()), true));
    // At least one line high, plus two pixels.
    return QSize(width, std::max(bounds.height(), metrics.height()) + 2);
}

// --- TVelGrid ------------------------------------------------------------------------------

static const QString& CheckedName(const QString& name)
{
    // Runs in the initialiser list, so an empty name throws before m_fields is built.
    if (name.isEmpty())
        throw EVelIncompleteObject(QStringLiteral("TVelGrid  cannot be created without name"));
    return name;
}

TVelGrid::TVelGrid(QWidget* parent, const QString& name, TDataAccess* db)
    : QTableView(parent), m_name(CheckedName(name)), m_db(db), m_fields(name, db)
{
    setObjectName(name);
    // The fields are loaded before the model is created, because the model takes its column count
    // from them.
    m_fields.Load();
    m_model = new TGridModel(m_fields, this);
    // The model converts TColor values through this grid's palette.
    m_model->SetColours([this](TColor colour) { return ToColour(colour); });
    setModel(m_model);
    setItemDelegate(new TGridDelegate(*this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    // The view's own wrapping stays off; the delegate wraps according to m_wordWrap.
    setWordWrap(false);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setFont(GridFont());
    // The columns and row heights use the default appearance until Reload reads the stored one.
    BuildColumns();
    ApplyRowHeights();
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, &TVelGrid::OnSectionMoved);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &TVelGrid::OnSectionResized);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Emits -1 when there is no current row, for example after the rows are cleared
                // without blocked signals.
                Q_EMIT RowSelected(current.isValid() ? current.row() : -1);
            });
}

TVelGrid::~TVelGrid() = default;

QColor TVelGrid::ToColour(TColor colour) const
{
    return ToQColor(colour, palette());
}

QFont TVelGrid::GridFont() const
{
    QFont font(m_fontName);
    // A size of 0 or less is drawn at 1 point.
    font.setPointSize(std::max(1, m_fontSize));
    return font;
}

int TVelGrid::LineHeight() const
{
    // Example: a font 16 pixels high with a margin of 3 gives rows 22 pixels high.
    return QFontMetrics(GridFont()).height() + 2 * m_verticalMargin;
}

void TVelGrid::ApplyRowHeights()
{
    setFont(GridFont());
    // Wrapped rows size themselves from the delegate's sizeHint; unwrapped rows all get
    // LineHeight.
    if (m_wordWrap) {
        verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    } else {
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        // A minimum of 1 keeps the header from enlarging rows drawn in small fonts.
        verticalHeader()->setMinimumSectionSize(1);
        verticalHeader()->setDefaultSectionSize(LineHeight());
    }
    viewport()->update();
}

void TVelGrid::SetUseGridColour(bool use)
{
    m_useGridColour = use;
    // The model keeps its own copy of the colours for the colour roles of data().
    m_model->SetUseGridColours(use, m_gridColour, m_gridFontColour);
}

void TVelGrid::SetWordWrap(bool wrap)
{
    m_wordWrap = wrap;
    ApplyRowHeights();
}

void TVelGrid::SetVerticalMargin(int margin)
{
    m_verticalMargin = margin;
    ApplyRowHeights();
}

void TVelGrid::SetGridColours(TColor background, TColor font)
{
    m_gridColour = background;
    m_gridFontColour = font;
    m_model->SetUseGridColours(m_useGridColour, background, font);
    QPalette p = palette();
    p.setColor(QPalette::Base, ToColour(background));
    // The viewport's Base colour shows the grid colour where no cell is painted.
    viewport()->setPalette(p);
}

void TVelGrid::SetGridFont(const QString& name, int size)
{
    m_fontName = name;
    m_fontSize = size;
    ApplyRowHeights();
}

static TMsgGridRow AppearanceRow(const TVelGrid& grid)
{
    return TMsgGridRow{.GridName = grid.Name(),
                       .FontName = grid.FontName(),
                       .FontSize = grid.FontSize(),
                       .DefColour = grid.GridColour(),
                       .DefFontColour = grid.GridFontColour(),
                       .UseGridColour = grid.UseGridColour(),
                       .WordWrap = grid.WordWrap(),
                       .VerticalMargin = grid.VerticalMargin()};
}

void TVelGrid::SaveAppearance()
{
    // A grid without a database stores nothing; FreezeCopyOf clears m_db for this.
    if (!m_db)
        return;
    m_db->SaveMsgGrid(AppearanceRow(*this));
    // The field widths, positions and visibility are saved together with the appearance.
    m_fields.SaveAll();
}

void TVelGrid::SetMaxRows(int count)
{
    // Zero or less means no limit, because AddGridRow trims only when the value is above 0.
    m_maxRows = count;
}

int TVelGrid::ColumnOfTag(int tag) const
{
    // The index into the sorted fields is also the column index; -1 is returned when no column
    // shows the tag.
    for (int i = 0; i < m_fields.Count(); ++i) {
        if (m_fields.Field(i)->MsgDisplayTag() == tag)
            return i;
    }
    return -1;
}

int TVelGrid::TagOfColumn(int column) const
{
    return column >= 0 && column < m_fields.Count() ? m_fields.Field(column)->MsgDisplayTag() : -1;
}

int TVelGrid::ColumnOfTitle(const QString& title) const
{
    for (int i = 0; i < m_fields.Count(); ++i) {
        // ASCII letter case is ignored.
        if (SameTextAscii(m_fields.Field(i)->Name(), title))
            return i;
    }
    return -1;
}

void TVelGrid::Reload()
{
    if (m_db) {
        TMsgGridRow row{.GridName = m_name};
        if (m_db->LoadMsgGrid(row)) {
            // An empty font name or a non-positive size falls back to Arial 10.
            m_fontName = row.FontName.isEmpty() ? QStringLiteral("Arial") : row.FontName;
            m_fontSize = row.FontSize > 0 ? row.FontSize : 10;
            m_gridColour = row.DefColour;
            m_gridFontColour = row.DefFontColour;
            m_useGridColour = row.UseGridColour;
            m_wordWrap = row.WordWrap;
            m_verticalMargin = row.VerticalMargin;
        } else {
            // When there is no stored row yet, the current appearance is written so that the next
            // Reload finds one.
            m_db->SaveMsgGrid(AppearanceRow(*this));
        }
    }
    // Applied even without a database, so the colours and heights match the members.
    SetGridColours(m_gridColour, m_gridFontColour);
    ApplyRowHeights();
    // A grid with no columns gets DefaultColumns, and the view is then rebuilt for them.
    if (m_fields.IsEmpty()) {
        DefaultColumns();
        BuildColumns();
    }
}

void TVelGrid::AddDefaultColumn(const QString& title, int tag, int width)
{
    // NextFreeId avoids ids used by any stored row and by this list's unsaved fields.
    TVelField* field = m_fields.AddField(m_fields.NextFreeId());
    field->SetName(title);
    field->SetMsgDisplayTag(tag);
    // The default widths were chosen for a narrower font; the title must still fit.
    const int titleWidth = horizontalHeader()->fontMetrics().horizontalAdvance(title) + 12;
    // Example: a width of 40 with a title 50 pixels wide gives 62.
    field->SetFieldWidth(std::max(width, titleWidth));
    field->SetFieldVisible(true);
    // A position equal to the new count puts the column last.
    field->SetFieldPosition(m_fields.Count());
    field->SetOwnerGrid(m_name);
    if (m_db)
        field->Save();
}

void TVelGrid::ApplyWidths()
{
    // m_handlers is off while hiding and sizing, so OnSectionResized does not store the widths
    // given back to it.
    const bool handlers = std::exchange(m_handlers, false);
    for (int i = 0; i < m_fields.Count(); ++i) {
        const TVelField* field = m_fields.Field(i);
        // A hidden column is not resized, so its stored width stays for when it is shown again.
        setColumnHidden(i, !field->FieldVisible());
        if (field->FieldVisible())
            setColumnWidth(i, field->FieldWidth());
    }
    m_handlers = handlers;
    FillWidth();
}

void TVelGrid::SetFillTag(int tag)
{
    m_fillTag = tag;
    FillWidth();
}

void TVelGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    FillWidth();
}

void TVelGrid::FillWidth()
{
    // A negative m_fillTag turns filling off; a missing or hidden fill column is left alone.
    const int column = m_fillTag < 0 ? -1 : ColumnOfTag(m_fillTag);
    if (column < 0 || !m_fields.Field(column)->FieldVisible())
        return;
    int others = 0;
    for (int i = 0; i < m_fields.Count(); ++i) {
        if (i != column && m_fields.Field(i)->FieldVisible())
            others += columnWidth(i);
    }
    // Example: a viewport of 800 with others taking 500 and a stored width of 200 gives 300; with
    // others taking 700 the column stays at 200, never below its stored width.
    const int width = std::max(m_fields.Field(column)->FieldWidth(), viewport()->width() - others);
    if (columnWidth(column) == width)
        return;
    // The filled width is the window's, not a choice of the user: it is not stored.
    const bool handlers = std::exchange(m_handlers, false);
    setColumnWidth(column, width);
    m_handlers = handlers;
}

void TVelGrid::BuildColumns()
{
    const bool handlers = std::exchange(m_handlers, false);
    // When the rows were built for another number of columns, judged by the first row, they are
    // dropped before the model is reset.
    if (m_model->RowCount() > 0 && int(m_model->Row(0).Texts.size()) != m_fields.Count())
        ClearRows();
    m_model->ResetColumns();
    m_handlers = handlers;
    ApplyWidths();
}

void TVelGrid::ClearRows()
{
    // Selection signals are blocked, so clearing the rows does not emit RowSelected.
    const QSignalBlocker block(selectionModel());
    m_model->Clear();
}

void TVelGrid::AddGridRow(TGridRow row)
{
    // A selection of the top row (or none) follows new rows; any other row stays selected and
    // where the reader sees it, as rows arrive above it.
    const bool follow = CurrentRow() <= 0;
    const int scrolled = verticalScrollBar()->value();
    m_model->InsertTop(std::move(row));
    // The limit is checked after inserting: with a maximum of 100, the 101st row pushes out the
    // oldest.
    if (m_maxRows > 0 && m_model->RowCount() > m_maxRows)
        m_model->RemoveLast();
    if (follow) {
        SelectRow(0);
        return;
    }
    if (CurrentRow() < 0) {
        SelectRow(RowCount() - 1); // the selected row was the oldest and is gone
        return;
    }
    // The geometry is updated first so the scroll bar's range includes the new row. The view then
    // scrolls by one row, counted in items or in pixels, to keep the selected row where it was.
    // This is skipped only when the view is at the top and the row is still visible.
    updateGeometries();
    const int step = verticalScrollMode() == QAbstractItemView::ScrollPerItem ? 1 : rowHeight(0);
    if (scrolled > 0 || !viewport()->rect().contains(visualRect(currentIndex())))
        verticalScrollBar()->setValue(scrolled + step);
}

void TVelGrid::SelectRow(int row)
{
    if (row < 0 || row >= RowCount())
        return;
    // The current column is kept so the focus stays in it, while the whole row is selected.
    const int column = std::max(0, currentIndex().column());
    selectionModel()->setCurrentIndex(m_model->index(row, column),
                                      QItemSelectionModel::ClearAndSelect |
                                          QItemSelectionModel::Rows);
}

void TVelGrid::SetColumnVisible(int column, bool visible)
{
    if (column < 0 || column >= m_fields.Count())
        return;
    TVelField* field = m_fields.Field(column);
    // The field records the visibility even without a database, but it is saved only with one.
    field->SetFieldVisible(visible);
    const bool handlers = std::exchange(m_handlers, false);
    setColumnHidden(column, !visible);
    if (visible)
        setColumnWidth(column, field->FieldWidth());
    m_handlers = handlers;
    if (m_db)
        field->Save();
}

void TVelGrid::RenameColumn(const QString& oldTitle, const QString& newTitle)
{
    const int column = ColumnOfTitle(oldTitle);
    if (column < 0)
        return;
    TVelField* field = m_fields.Field(column);
    // An empty title throws from SetTitle before anything is saved; a title already in use leaves
    // the old one in place.
    field->SetTitle(newTitle);
    if (m_db)
        field->Save();
    m_model->headerDataChanged(Qt::Horizontal, column, column);
}

int TVelGrid::AddColumn(const QString& title)
{
    // Each new column takes one free tag; when every tag in the range is shown, nothing is added.
    const int tag = m_fields.FirstFreeTag();
    if (tag < 0) {
        MessageBoxes().Error(QStringLiteral("All available message fields are already displayed."));
        return -1;
    }
    TVelField* field = m_fields.AddField(m_fields.NextFreeId());
    try {
        field->SetTitle(title);
    } catch (...) {
        // The half-made field leaves the list before the exception propagates.
        m_fields.Remove(field);
        throw;
    }
    field->SetOwnerGrid(m_name);
    field->SetMsgDisplayTag(tag);
    field->SetFieldVisible(true);
    field->SetFieldPosition(m_fields.Count());
    field->SetFieldWidth(100);
    if (m_db)
        field->Save();
    const bool handlers = std::exchange(m_handlers, false);
    m_model->AppendColumn();
    m_handlers = handlers;
    ApplyWidths();
    // The new column is the last one.
    return m_fields.Count() - 1;
}

void TVelGrid::DeleteColumn(int column)
{
    // The column that IdColumn reports is refused.
    if (column >= 0 && column == IdColumn()) {
        MessageBoxes().Error(QStringLiteral("Cannot delete colum with ID field"));
        return;
    }
    if (column < 0 || column >= m_fields.Count())
        return;
    TVelField* field = m_fields.Field(column);
    // The cells of the column go first: the list renumbers and sorts itself on deleting.
    const bool handlers = std::exchange(m_handlers, false);
    const int before = m_fields.Count();
    // When the list's Delete returns false, m_handlers is restored and nothing else changes; the
    // model loses the column only when the count dropped.
    if (!m_fields.Delete(field, true)) {
        m_handlers = handlers;
        return;
    }
    if (m_fields.Count() < before)
        m_model->RemoveColumn(column);
    m_handlers = handlers;
    ApplyWidths();
}

void TVelGrid::MoveColumn(int from, int to)
{
    const int count = m_fields.Count();
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    std::vector<TVelField*> order;
    for (int i = 0; i < count; ++i)
        order.push_back(m_fields.Field(i));
    TVelField* moved = order[size_t(from)];
    order.erase(order.begin() + from);
    order.insert(order.begin() + to, moved);
    // Positions are rewritten from 1 in the new order, then the list is sorted, so field index and
    // column index agree again. Example: moving 0 to 2 in A B C gives B C A with positions 1, 2
    // and 3.
    for (int i = 0; i < count; ++i)
        order[size_t(i)]->SetFieldPosition(i + 1);
    m_fields.SortByPosition();
    if (m_db)
        m_fields.SaveAll();
    const bool handlers = std::exchange(m_handlers, false);
    // The model's cells follow the fields, which are already reordered.
    m_model->MoveColumn(from, to);
    m_handlers = handlers;
    ApplyWidths();
}

void TVelGrid::OnSectionMoved(int, int oldVisual, int newVisual)
{
    if (!m_handlers)
        return;
    // The header's order is put back and the column itself moves, so that column index and
    // field index stay the same thing.
    const bool handlers = std::exchange(m_handlers, false);
    // Undoing the visual move keeps the visual order equal to the logical order.
    horizontalHeader()->moveSection(newVisual, oldVisual);
    m_handlers = handlers;
    MoveColumn(oldVisual, newVisual);
}

void TVelGrid::OnSectionResized(int logical, int, int newSize)
{
    if (!m_handlers || logical < 0 || logical >= m_fields.Count())
        return;
    TVelField* field = m_fields.Field(logical);
    if (!field->FieldVisible() || newSize <= 0)
        return; // a hidden column keeps its stored width
    // A width set by the user is stored at once, and the fill column then takes up what is left.
    field->SetFieldWidth(newSize);
    if (m_db)
        field->Save();
    FillWidth();
}

void TVelGrid::FreezeCopyOf(const TVelGrid& source)
{
    // The copy is a view of the source, not a grid of its own: it stores nothing, so that a
    // change made to it can never overwrite the source's stored columns.
    m_db = nullptr;
    // The appearance is copied member by member without saving.
    m_useGridColour = source.m_useGridColour;
    m_wordWrap = source.m_wordWrap;
    m_verticalMargin = source.m_verticalMargin;
    m_fontName = source.m_fontName;
    m_fontSize = source.m_fontSize;
    SetGridColours(source.m_gridColour, source.m_gridFontColour);
    ApplyRowHeights();
    ClearRows();
    // AssignFields keeps the source's ids and storage flags.
    m_fields.AssignFields(source.Fields());
    BuildColumns();
    std::deque<TGridRow> rows;
    // The rows are copied one by one, in the source's newest-first order.
    for (int r = 0; r < source.RowCount(); ++r)
        rows.push_back(source.Model().Row(r));
    // Selection signals are blocked, so filling the copy does not emit RowSelected.
    const QSignalBlocker block(selectionModel());
    m_model->SetRows(std::move(rows));
}

void TVelGrid::ApplyFields(const TVelFields* fields)
{
    if (!fields)
        return;
    // Unlike FreezeCopyOf, this drops the rows instead of copying them.
    m_fields.AssignFields(*fields);
    m_model->Clear();
    BuildColumns();
}

int TVelGrid::CurrentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

bool TVelGrid::CanMove(int direction) const
{
    const int row = CurrentRow();
    // Direction 0 asks for a previous row and 1 for a next row; any other value gives false.
    if (direction == 0)
        return row > 0;
    if (direction == 1)
        return row >= 0 && row < RowCount() - 1;
    return false;
}

void TVelGrid::GoFirst()
{
    SelectRow(0);
}

void TVelGrid::GoLast()
{
    // In an empty grid SelectRow ignores the -1.
    SelectRow(RowCount() - 1);
}

void TVelGrid::GoNext()
{
    // At the last row the selection stays put; with no current row, -1 + 1 selects row 0.
    SelectRow(std::min(CurrentRow() + 1, RowCount() - 1));
}

void TVelGrid::GoPrevious()
{
    // With no current row, the maximum of -2 and 0 selects row 0.
    SelectRow(std::max(CurrentRow() - 1, 0));
}

} // namespace tarvex
