/*
 * Fills the editors' grids. TObjectGrid turns each object of a configuration list into one row,
 * and asks its kind through virtual calls whether the object belongs (Accepts), which colours it
 * gets and what each column's tag shows. It finds objects back by the text of the Id column. The
 * filter and alarm grids build cells from the object's own getters; the report grid uses functions
 * installed by SetCellSource and shows no rows until they are set. TReportWindowGrid instead fills
 * rows from report messages, reusing the message grid's cell texts, and can turn a row into a CSV
 * line.
 */
#include "ui/objectgrids.h"

#include "filtering/alarm.h"
#include "filtering/filter.h"
#include "filtering/popalert.h"
#include "reports/reportcsv.h"
#include "ui/msggrid.h"

#include <tuple>

namespace tarvex {

TObjectGrid::TObjectGrid(QWidget* parent, const QString& name, TDataAccess* db, int maxTag)
    : TVelGrid(parent, name, db)
{
    // Tags run from 0 to maxTag, and each kind's TagNames list holds maxTag + 1 names, so tag n is
    // names[n] (11 names for filters and alarms with maxTag 10, 7 for reports with maxTag 6).
    Fields().SetTagRange(0, maxTag);
    SetMaxRows(0);
}

QString TObjectGrid::TagName(int tag) const
{
    const QStringList& names = TagNames();
    // An out-of-range tag, including a negative one, gives an empty name rather than indexing past
    // the list.
    return tag >= 0 && tag < names.size() ? names[tag] : QString();
}

QString TObjectGrid::YesNo(bool value)
{
    // The two leading spaces pad the text in its cell; the channels and sound-type cells use the
    // same padding.
    return value ? QStringLiteral("  Yes") : QStringLiteral("  No");
}

std::pair<TColor, TColor> TObjectGrid::ObjectColours(const TVelObject&) const
{
    // The base colouring is the grid's own background and font, so a kind that does not override
    // looks like the grid.
    return {GridColour(), GridFontColour()};
}

void TObjectGrid::Reload()
{
    // Selection-change signals are held back while the base reload and the refill rebuild the
    // rows, so no selection handler runs on a half-built grid.
    const QSignalBlocker block(selectionModel());
    TVelGrid::Reload();
    Refill();
}

void TObjectGrid::Refill()
{
    // Blocking again here covers direct Refill calls; QSignalBlocker restores the previous blocked
    // state, so nesting inside Reload does no harm.
    const QSignalBlocker block(selectionModel());
    ClearRows();
    // Without a list the grid is simply left empty.
    if (!m_list)
        return;
    // The shared lock is held for the whole walk, so the list cannot change between Count and
    // Items.
    TReadLock lock(*m_list);
    // Walks from the last item to the first, adding each through AddRow.
    for (int i = m_list->Count() - 1; i >= 0; --i)
        AddRow(*m_list->Items(i));
}

void TObjectGrid::AddRow(const TVelObject& object)
{
    // Objects the kind rejects add no row, so a list of mixed classes shows only the kind's own
    // objects.
    if (!Accepts(object))
        return;
    TGridRow row;
    // UseGridColour overrides per-object colours; otherwise the kind decides (for example, a
    // filter row takes the filter's two colours). The pair is (background, font).
    std::tie(row.Background, row.FontColour) =
        UseGridColour() ? std::pair{GridColour(), GridFontColour()} : ObjectColours(object);
    // One cell per configured column, in column order, each from that column's display tag; a tag
    // the kind does not handle gives an empty cell.
    for (int c = 0; c < Fields().Count(); ++c)
        row.Texts.push_back(ObjectCellText(Fields().Field(c)->MsgDisplayTag(), object));
    AddGridRow(std::move(row));
}

TVelObject* TObjectGrid::ObjectAtRow(int row) const
{
    // Rows map to objects only through the Id column's text, so a grid without the Id tag among
    // its columns finds no object.
    const int column = IdColumn();
    if (!m_list || column < 0)
        return nullptr;
    bool ok = false;
    // The text is trimmed because cells may carry padding. Text that is not a whole number, such
    // as an empty cell, leaves ok false and gives nullptr.
    const int id = CellText(row, column).trimmed().toInt(&ok);
    return ok ? m_list->FindById(id) : nullptr;
}

int TObjectGrid::RowOfObject(const TVelObject& object) const
{
    const int column = IdColumn();
    if (column < 0)
        return -1;
    // Compares against the unpadded decimal id after trimming each cell; for example, object 12
    // matches a cell "12" or " 12". In this linear scan the first matching row wins, and -1 means
    // none.
    const QString id = QString::number(object.Id());
    for (int r = 0; r < RowCount(); ++r) {
        if (CellText(r, column).trimmed() == id)
            return r;
    }
    return -1;
}

// --- TFilterGrid ---------------------------------------------------------------------------

TFilterGrid::TFilterGrid(QWidget* parent, TDataAccess* db)
    : TObjectGrid(parent, QStringLiteral("FilterGrid"), db, 10)
{
}

const QStringList& TFilterGrid::TagNames() const
{
    // The index of each name is its tag, and it matches the cases of ObjectCellText.
    static const QStringList names = {"Id",     "Name",     "Type",       "Enabled",
                                      "Sound",  "Popup",    "Email",      "Paging",
                                      "Mobile", "Channels", "Occurrences"};
    return names;
}

void TFilterGrid::DefaultColumns()
{
    // Tag 8 (Mobile) can be chosen but is not among the default columns.
    AddDefaultColumn("Id", 0, 30);
    AddDefaultColumn("Name", 1, 74);
    AddDefaultColumn("Type", 2, 120);
    AddDefaultColumn("Enabled", 3, 46);
    AddDefaultColumn("Sound", 4, 46);
    AddDefaultColumn("Popup", 5, 46);
    AddDefaultColumn("Email", 6, 46);
    AddDefaultColumn("Paging", 7, 46);
    AddDefaultColumn("Channels", 9, 50);
    AddDefaultColumn("Occurrences", 10, 50);
}

bool TFilterGrid::Accepts(const TVelObject& object) const
{
    // Only TVelFilter objects and their subclasses get rows; when AddRow calls ObjectColours and
    // ObjectCellText, they downcast on the strength of this check.
    return dynamic_cast<const TVelFilter*>(&object) != nullptr;
}

std::pair<TColor, TColor> TFilterGrid::ObjectColours(const TVelObject& object) const
{
    const auto& filter = static_cast<const TVelFilter&>(object);
    // Colour(0) is the row background and Colour(1) its font, in the pair order AddRow expects.
    return {filter.Colour(0), filter.Colour(1)};
}

QString TFilterGrid::ObjectCellText(int tag, const TVelObject& object) const
{
    const auto& f = static_cast<const TVelFilter&>(object);
    // Each case is one tag of TagNames; a tag past 10 falls to the default and gives an empty
    // cell.
    switch (tag) {
    case 0:
        return QString::number(f.Id());
    case 1:
        return f.Name();
    case 2:
        return f.GetTypeText();
    case 3:
        return YesNo(f.Enabled());
    case 4:
        return YesNo(f.AlertSoundOn());
    case 5:
        return YesNo(f.PopAlert().Enabled());
    case 6:
        return YesNo(f.Email());
    case 7:
        return YesNo(f.Page());
    case 8:
        return YesNo(f.SMS());
    case 9:
        return QStringLiteral("  ") + f.GetChannelsText();
    case 10:
        return YesNo(f.Occurrence());
    default:
        return QString();
    }
}

// --- TAlarmGrid ----------------------------------------------------------------------------

TAlarmGrid::TAlarmGrid(QWidget* parent, TDataAccess* db)
    : TObjectGrid(parent, QStringLiteral("AlarmGrid"), db, 10)
{
}

const QStringList& TAlarmGrid::TagNames() const
{
    static const QStringList names = {"Id",      "Name",        "Capcode",    "Interval",
                                      "Enabled", "Use Message", "Sound Type", "Popup",
                                      "Email",   "Paging",      "Mobile"};
    return names;
}

void TAlarmGrid::DefaultColumns()
{
    // Tags 5, 6 and 10 (Use Message, Sound Type, Mobile) are left out of the defaults but can
    // still be chosen.
    AddDefaultColumn("Id", 0, 30);
    AddDefaultColumn("Name", 1, 74);
    AddDefaultColumn("Capcode", 2, 120);
    AddDefaultColumn("Interval", 3, 120);
    AddDefaultColumn("Enabled", 4, 46);
    AddDefaultColumn("Popup", 7, 46);
    AddDefaultColumn("Email", 8, 46);
    AddDefaultColumn("Paging", 9, 46);
}

bool TAlarmGrid::Accepts(const TVelObject& object) const
{
    return dynamic_cast<const TVelAlarm*>(&object) != nullptr;
}

QString TAlarmGrid::ObjectCellText(int tag, const TVelObject& object) const
{
    const auto& a = static_cast<const TVelAlarm&>(object);
    switch (tag) {
    case 0:
        return QString::number(a.Id());
    case 1:
        return a.Name();
    case 2:
        return QString::number(a.AlarmCapcode());
    case 3:
        return QString::number(a.AlarmInterval());
    case 4:
        return YesNo(a.Flag(asEnabled));
    case 5:
        return YesNo(a.Flag(asUseMsgText));
    case 6:
        // The sound type reads the custom flag: set gives "Custom", clear gives "File", padded
        // like YesNo.
        return a.Flag(asIsCustom) ? QStringLiteral("  Custom") : QStringLiteral("  File");
    case 7:
        return YesNo(a.PopAlert().Enabled());
    case 8:
        return YesNo(a.Flag(asEmail));
    case 9:
        return YesNo(a.Flag(asPage));
    case 10:
        return YesNo(a.Flag(asMobile));
    default:
        return QString();
    }
}

// --- TReportGrid ---------------------------------------------------------------------------

TReportGrid::TReportGrid(QWidget* parent, TDataAccess* db)
    : TObjectGrid(parent, QStringLiteral("ReportGrid"), db, 6)
{
}

const QStringList& TReportGrid::TagNames() const
{
    static const QStringList names = {"Id",          "Name",      "Filter Type", "Date Type",
                                      "Auto Report", "Auto Type", "Channels"};
    return names;
}

void TReportGrid::DefaultColumns()
{
    AddDefaultColumn("Id", 0, 30);
    AddDefaultColumn("Name", 1, 74);
    AddDefaultColumn("Filter Type", 2, 120);
    // The default titles "Dates" and "Auto" differ from the tag names "Date Type" and "Auto
    // Report"; the tag numbers link them.
    AddDefaultColumn("Dates", 3, 46);
    AddDefaultColumn("Auto", 4, 46);
    AddDefaultColumn("Auto Type", 5, 46);
    AddDefaultColumn("Channels", 6, 46);
}

void TReportGrid::SetCellSource(TCellText text, TColours colours)
{
    // Until a text function is set, Accepts refuses every object, so rows appear only through a
    // refill that comes after this call.
    m_text = std::move(text);
    m_colours = std::move(colours);
}

QString TReportGrid::ObjectCellText(int tag, const TVelObject& object) const
{
    // Without a text function every cell is empty, though AddRow never gets here in that case.
    return m_text ? m_text(tag, object) : QString();
}

std::pair<TColor, TColor> TReportGrid::ObjectColours(const TVelObject& object) const
{
    // A missing colour function falls back to the grid's colours.
    return m_colours ? m_colours(object) : TObjectGrid::ObjectColours(object);
}

QString TReportGrid::PlainCriteria(const QString& text)
{
    QString plain = text;
    // Triples are removed before pairs: three backslashes in a row all go, whereas removing pairs
    // first would leave one behind.
    plain.remove(QStringLiteral("\\\\\\"));
    plain.remove(QStringLiteral("\\\\"));
    return plain;
}

// --- TReportWindowGrid ---------------------------------------------------------------------

TReportWindowGrid::TReportWindowGrid(QWidget* parent, TDataAccess* db)
    : TVelGrid(parent, QStringLiteral("Report"), db)
{
    // Tags 0 to 8 are the message fields named by TVelMessage::FieldNameList.
    Fields().SetTagRange(0, 8);
    SetMaxRows(0);
}

QString TReportWindowGrid::TagName(int tag) const
{
    return tag >= 0 && tag <= 8 ? TVelMessage::FieldNameList()[tag] : QString();
}

void TReportWindowGrid::DefaultColumns()
{
    AddDefaultColumn("Id", 0, 64);
    AddDefaultColumn("Capcode", 2, 64);
    AddDefaultColumn("Level", 3, 64);
    AddDefaultColumn("Date/Time", 8, 150);
    AddDefaultColumn("Message Text", 7, 400);
    AddDefaultColumn("Channel", 1, 64);
    AddDefaultColumn("Protocol", 4, 66);
    AddDefaultColumn("Capcode Id", 6, 75);
}

void TReportWindowGrid::AddRow(const TVelMessage& message)
{
    TGridRow row;
    // The grid's colours when set, otherwise the message's own FilterColor and TextColor.
    if (UseGridColour()) {
        row.Background = GridColour();
        row.FontColour = GridFontColour();
    } else {
        row.Background = message.FilterColor;
        row.FontColour = message.TextColor;
    }
    for (int c = 0; c < Fields().Count(); ++c) {
        const int tag = Fields().Field(c)->MsgDisplayTag();
        // Cells use the same text as the main message grid, so a report shows each field as the
        // live grid does; a tag past 8 gives an empty cell.
        row.Texts.push_back(tag <= 8 ? TMsgGrid::MessageCellText(tag, message) : QString());
    }
    AddGridRow(std::move(row));
}

QString TReportWindowGrid::MessageTextAt(int row) const
{
    // Tag 7 is the message text; the result is empty when no column shows it.
    const int column = ColumnOfTag(7);
    return column < 0 ? QString() : CellText(row, column);
}

QString TReportWindowGrid::RowAsCsv(int row, const QString& delimiter) const
{
    QString line;
    for (int c = 0; c < Fields().Count(); ++c) {
        // Cells are read by column index and each column's tag is looked up, so the CSV follows
        // the grid's current column order.
        QString cell = CellText(row, c);
        const int tag = TagOfColumn(c);
        // Message text is neutralised and then always quoted, number cells are written as they
        // stand, and any other text goes through TextField with the delimiter.
        if (tag == 7)
            cell = TReportCsv::Quoted(TReportCsv::Neutralised(cell));
        else if (!TMsgGrid::IsNumberTag(tag))
            cell = TReportCsv::TextField(cell, delimiter);
        // A delimiter is added only once the line holds text. With ",", number cells "", "5", "7"
        // give 5,7, while "5", "", "7" give 5,,7.
        if (!line.isEmpty())
            line += delimiter;
        line += cell;
    }
    return line;
}

} // namespace tarvex
