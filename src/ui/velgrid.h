#pragma once
// The table grid every list of the window is shown in. Its columns are stored column records
// (TVelFields): each shows one value of the row's object, chosen by the column's tag, and every
// change the user makes to a column (move, width, visibility, title, new, delete) is written
// back at once; its appearance (font, colours, word wrap, margin) is stored per grid name.
// Rows are plain texts with one colour record each, so a filter hit keeps its colours and its
// highlighted words wherever it is shown. The kinds add their tags and cell texts.

#include "core/colors.h"
#include "intake/message.h"
#include "ui/velfield.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <deque>
#include <functional>
#include <vector>

namespace tarvex {

class TDataAccess;
class TVelObject;

// The colours of a row's cells and the character ranges (1-based) of its one highlighted
// cell.
struct TGridColor {
    TColor Background = clWindow;
    TColor FontColour = SystemColor(18);
    std::vector<TMatchPosition> Ranges;
};

struct TGridRow {
    std::vector<QString> Texts;
    TColor Background = clWindow;
    TColor FontColour = SystemColor(18);
    int RangeColumn = -1; // the column the ranges belong to
    std::vector<TMatchPosition> Ranges;
    quint64 Serial = 0; // the page the row shows (TVelMessage::Serial), 0 for other rows
    quint64 RepeatKey = 0; // of the page shown, to count its repeats on
};

// The rows of a grid, newest first; the column titles come from its fields.
class TGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TGridModel(const TVelFields& fields, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const TGridRow& Row(int row) const { return m_rows[size_t(row)]; }
    int RowCount() const { return int(m_rows.size()); }
    QString Text(int row, int column) const;
    // The colour record of a cell; none outside the rows.
    const TGridRow* RowAt(int row) const;

    void InsertTop(TGridRow row);
    // Sets the text of the column in every row of the page.
    void SetPageText(quint64 serial, int column, const QString& text);
    void SetText(int row, int column, const QString& text);
    void RemoveLast();
    void SetRows(std::deque<TGridRow> rows);
    void Clear();
    // After the fields changed in number or order.
    void ResetColumns();
    void MoveColumn(int from, int to);
    void RemoveColumn(int column);
    void AppendColumn();
    void SetColours(std::function<QColor(TColor)> convert) { m_convert = std::move(convert); }
    void SetUseGridColours(bool use, TColor background, TColor font);

private:
    const TVelFields& m_fields;
    std::deque<TGridRow> m_rows;
    std::function<QColor(TColor)> m_convert;
    bool m_useGridColours = false;
    TColor m_gridBackground = clWindow;
    TColor m_gridFont = SystemColor(18);
};

class TVelGrid;

// Draws a cell in its row's colours with its match ranges yellow on navy.
class TGridDelegate : public QStyledItemDelegate {
public:
    explicit TGridDelegate(TVelGrid& grid);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Draws the text in the rectangle with the ranges highlighted (unless `plain`).
    static void DrawText(QPainter& painter, const QRect& rect, const QFont& font,
                         const QColor& colour, const QString& text,
                         const std::vector<TMatchPosition>& ranges, bool wrap, int margin,
                         bool plain);

private:
    TVelGrid& m_grid;
};

class TVelGrid : public QTableView {
    Q_OBJECT
public:
    // Raises EVelIncompleteObject without a name. Loads the column records; the kind then
    // sets its tag range.
    TVelGrid(QWidget* parent, const QString& name, TDataAccess* db);
    ~TVelGrid() override;

    const QString& Name() const { return m_name; }
    TVelFields& Fields() { return m_fields; }
    const TVelFields& Fields() const { return m_fields; }
    TGridModel& Model() const { return *m_model; }

    // Appearance (table MsgGrid).
    bool UseGridColour() const { return m_useGridColour; }
    bool WordWrap() const { return m_wordWrap; }
    int VerticalMargin() const { return m_verticalMargin; }
    TColor GridColour() const { return m_gridColour; }
    TColor GridFontColour() const { return m_gridFontColour; }
    QString FontName() const { return m_fontName; }
    int FontSize() const { return m_fontSize; }
    void SetUseGridColour(bool use);
    void SetWordWrap(bool wrap);
    void SetVerticalMargin(int margin);
    void SetGridColours(TColor background, TColor font);
    void SetGridFont(const QString& name, int size);
    // Stores the appearance and the columns.
    void SaveAppearance();

    int MaxRows() const { return m_maxRows; }
    void SetMaxRows(int count);
    int RowCount() const { return m_model->RowCount(); }
    bool IsEmpty() const { return m_model->RowCount() == 0; }

    // The first column showing tag 0, or -1.
    int IdColumn() const { return ColumnOfTag(0); }
    int ColumnOfTag(int tag) const;
    int TagOfColumn(int column) const;
    int ColumnOfTitle(const QString& title) const;
    QString CellText(int row, int column) const { return m_model->Text(row, column); }

    virtual QString TagName(int tag) const = 0;
    virtual void DefaultColumns() = 0;
    // Loads (or first stores) the appearance; makes the default columns for a new grid name.
    virtual void Reload();

    void BuildColumns();
    void ClearRows();
    void SetColumnVisible(int column, bool visible);
    void RenameColumn(const QString& oldTitle, const QString& newTitle);
    // The new column's index, or -1 when every tag is shown already.
    int AddColumn(const QString& title);
    // Refuses the id column; asks before deleting.
    void DeleteColumn(int column);
    void MoveColumn(int from, int to);
    // Becomes a frozen copy of the source: its columns, look and rows as they are now.
    void FreezeCopyOf(const TVelGrid& source);
    void ApplyFields(const TVelFields* fields);

    int CurrentRow() const;
    bool CanMove(int direction) const;
    void GoFirst();
    void GoLast();
    void GoNext();
    void GoPrevious();
    void SelectRow(int row);

    QColor ToColour(TColor colour) const;
    QFont GridFont() const;
    // The height of a row without word wrap: the text height and the margins.
    int LineHeight() const;
    // Row heights for the font, margin and word wrap in use.
    void ApplyRowHeights();

Q_SIGNALS:
    // The user (or a new row) made another row current; -1 when none is.
    void RowSelected(int row);

protected:
    // Adds a row on top and removes the oldest one beyond MaxRows.
    void AddGridRow(TGridRow row);
    // The column of this tag takes the width the other columns leave (its stored width is
    // its least); -1: none does.
    void SetFillTag(int tag);
    void resizeEvent(QResizeEvent* event) override;
    // A new field, saved at once, for the default columns.
    void AddDefaultColumn(const QString& title, int tag, int width);

private:
    void OnSectionMoved(int logical, int oldVisual, int newVisual);
    void OnSectionResized(int logical, int oldSize, int newSize);
    void ApplyWidths();
    void FillWidth();

    QString m_name;
    TDataAccess* m_db;
    TVelFields m_fields;
    TGridModel* m_model;
    bool m_handlers = true; // the column handlers write positions and widths
    bool m_useGridColour = false;
    bool m_wordWrap = false;
    int m_verticalMargin = 4;
    TColor m_gridColour = clWindow;
    TColor m_gridFontColour = SystemColor(18);
    QString m_fontName = QStringLiteral("Arial");
    int m_fontSize = 10;
    int m_maxRows = 1000;
    int m_fillTag = -1;
};

} // namespace tarvex
