// The message grids' columns and looks.
#include "store/datasession.h"

namespace tarvex {

using namespace storage;

namespace {

// Builds the one set of named bindings that both InsertGridField and UpdateGridField use, so the
// two statements always bind the same seven parameters. The texts go through TextValue and the
// visibility flag through BoolValue instead of being bound raw.
TBindings GridFieldBindings(const TGridFieldRow& row)
{
    return {{":FieldId", row.FieldId},
            {":FieldTitle", TextValue(row.FieldTitle)},
            {":FieldWidth", row.FieldWidth},
            {":FieldPosition", row.FieldPosition},
            {":FieldVisible", BoolValue(row.FieldVisible)},
            {":MsgDisplayTag", row.MsgDisplayTag},
            {":OwnerGrid", TextValue(row.OwnerGrid)}};
}

} // namespace

// The row is inserted under the caller's FieldId, so the id must be chosen beforehand, for example
// with NextGridFieldId. The statement names its columns, so the table's column order does not
// matter here.
void TDataAccess::InsertGridField(const TGridFieldRow& row)
{
    Write(Session(),
          QStringLiteral("INSERT INTO GridField(FieldId,FieldTitle,FieldWidth,FieldPosition,"
                         "FieldVisible,MsgDisplayTag,OwnerGrid) VALUES(:FieldId,:FieldTitle,"
                         ":FieldWidth,:FieldPosition,:FieldVisible,:MsgDisplayTag,:OwnerGrid);"),
          OnTable("insert into", QStringLiteral("GridField")), GridFieldBindings(row));
}

// Matches only on FieldId and rewrites every other column, OwnerGrid included. Updating a row with
// a different OwnerGrid therefore moves the field to that grid.
void TDataAccess::UpdateGridField(const TGridFieldRow& row)
{
    Write(Session(),
          QStringLiteral("UPDATE GridField SET FieldTitle=:FieldTitle,FieldWidth=:FieldWidth,"
                         "FieldPosition=:FieldPosition,FieldVisible=:FieldVisible,MsgDisplayTag="
                         ":MsgDisplayTag,OwnerGrid=:OwnerGrid WHERE FieldId=:FieldId;"),
          OnTable("update", QStringLiteral("GridField")), GridFieldBindings(row));
}

// Removes only the one field row; the grid's own row in MsgGrid is left as it is.
void TDataAccess::DeleteGridField(int id)
{
    Write(Session(), QStringLiteral("DELETE FROM GridField WHERE FieldId=:FieldId;"),
          OnTable("delete from", QStringLiteral("GridField")), {{":FieldId", id}});
}

// The key is taken from row.FieldId, so the caller sets it before the call. LoadRow finds the
// matching row and lets the lambda fill the other members of the same object, and its result is
// returned unchanged.
bool TDataAccess::LoadGridField(TGridFieldRow& row)
{
    return LoadRow(Session(), QStringLiteral("GridField"), QStringLiteral("FieldId"), row.FieldId,
                   row, [](const TRowReader& r, TGridFieldRow& out) {
                       out.FieldTitle = r.Text("FieldTitle");
                       out.FieldWidth = r.Int("FieldWidth");
                       out.FieldPosition = r.Int("FieldPosition");
                       out.FieldVisible = r.Bool("FieldVisible");
                       out.MsgDisplayTag = r.Int("MsgDisplayTag");
                       out.OwnerGrid = r.Text("OwnerGrid");
                   });
}

// Collects the field ids of one grid in ascending id order. The grid name is bound as text, the
// same way the insert and update bind OwnerGrid.
void TDataAccess::GridFieldKeys(QStringList& list, const QString& gridName)
{
    ReadKeys(Session(),
             QStringLiteral(
                 "SELECT FieldId FROM GridField WHERE OwnerGrid=:OwnerGrid ORDER BY FieldId;"),
             QStringLiteral("GridField"), {{":OwnerGrid", TextValue(gridName)}}, list);
}

// Reads the ids of every grid's fields, in no set order, for NextGridFieldId to pick from.
std::vector<int> TDataAccess::GridFieldIds()
{
    return ReadIds(Session(), QStringLiteral("SELECT FieldId FROM GridField;"),
                   QStringLiteral("GridField"));
}

// The next id is picked from the fields of all grids, not just one, because FieldId alone is the
// table's key.
int TDataAccess::NextGridFieldId()
{
    return NextFreeTableId(GridFieldIds());
}

// Replaces a grid's row by deleting any row with that name and then inserting the new one. Both
// steps run inside InTransaction, so they share one transaction. The INSERT names no columns, so
// its values must follow the table's column order.
void TDataAccess::SaveMsgGrid(const TMsgGridRow& row)
{
    InTransaction(*this, [&] {
        DeleteMsgGrid(row.GridName);
        Write(Session(),
              QStringLiteral("INSERT INTO MsgGrid VALUES(:GridName,:FontName,:FontSize,"
                             ":DefColour,:DefFontColour,:UseGridColour,:WordWrap,"
                             ":VerticalMargin);"),
              OnTable("insert into", QStringLiteral("MsgGrid")),
              {{":GridName", TextValue(row.GridName)},
               {":FontName", TextValue(row.FontName)},
               {":FontSize", row.FontSize},
               {":DefColour", row.DefColour},
               {":DefFontColour", row.DefFontColour},
               {":UseGridColour", BoolValue(row.UseGridColour)},
               {":WordWrap", BoolValue(row.WordWrap)},
               {":VerticalMargin", row.VerticalMargin}});
    });
}

// Matches on the name alone, bound as text like the name in SaveMsgGrid.
void TDataAccess::DeleteMsgGrid(const QString& gridName)
{
    Write(Session(), QStringLiteral("DELETE FROM MsgGrid WHERE GridName=:GridName;"),
          OnTable("delete from", QStringLiteral("MsgGrid")), {{":GridName", TextValue(gridName)}});
}

// The name is bound through TextValue, the way SaveMsgGrid stores it, so lookups match saved rows.
bool TDataAccess::LoadMsgGrid(TMsgGridRow& row)
{
    return LoadRow(Session(), QStringLiteral("MsgGrid"), QStringLiteral("GridName"),
                   TextValue(row.GridName), row, [](const TRowReader& r, TMsgGridRow& out) {
                       out.FontName = r.Text("FontName");
                       out.FontSize = r.Int("FontSize");
                       out.DefColour = r.Int("DefColour");
                       out.DefFontColour = r.Int("DefFontColour");
                       out.UseGridColour = r.Bool("UseGridColour");
                       out.WordWrap = r.Bool("WordWrap");
                       out.VerticalMargin = r.Int("VerticalMargin");
                   });
}

} // namespace tarvex
