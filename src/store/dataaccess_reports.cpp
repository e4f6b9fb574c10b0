// Reports.
#include "store/datasession.h"

namespace tarvex {

using namespace storage;

namespace {

// Builds the bindings for both the insert and the update. AddRangeBindings and AddSearchBindings
// append the range and search parameters, such as :RangeType and :SearchText, that both statements
// also name.
TBindings ReportBindings(const TReportRow& row)
{
    TBindings values{{":ReportId", row.ReportId},
                     {":ReportName", TextValue(row.ReportName)},
                     {":MsgByDate", row.MsgByDate},
                     {":MsgDateFrom", row.MsgDateFrom},
                     {":MsgDateTo", row.MsgDateTo},
                     {":Channels", row.Channels},
                     {":FilterType", row.FilterType},
                     {":LogicOperation", row.LogicOperation},
                     {":AutoEnabled", BoolValue(row.AutoEnabled)},
                     {":AutoReportType", row.AutoReportType},
                     {":AutoInterval", row.AutoInterval},
                     {":AutocreateTime", row.AutocreateTime},
                     {":ReportColour", row.ReportColour},
                     {":FontColour", row.FontColour},
                     {":IsSorted", BoolValue(row.IsSorted)},
                     {":SortedAsc", BoolValue(row.SortedAsc)},
                     {":SortedOnField", row.SortedOnField}};
    AddRangeBindings(values, row);
    AddSearchBindings(values, row);
    return values;
}

} // namespace

// The row is inserted under the caller's ReportId. The statement names its columns, so the table's
// column order does not matter here.
void TDataAccess::InsertReport(const TReportRow& row)
{
    Write(Session(),
          QStringLiteral(
              "INSERT INTO VelReport(ReportId,ReportName,MsgByDate,MsgDateFrom,MsgDateTo,Channels,"
              "FilterType,RangeType,RangeFrom,RangeTo,PocsagLevels,SearchType,CaseSensitive,"
              "PartialMatch,SearchText,LogicOperation,AutoEnabled,AutoReportType,AutoInterval,"
              "AutocreateTime,ReportColour,FontColour,IsSorted,SortedAsc,SortedOnField) VALUES("
              ":ReportId,:ReportName,:MsgByDate,:MsgDateFrom,:MsgDateTo,:Channels,:FilterType,"
              ":RangeType,:RangeFrom,:RangeTo,:PocsagLevels,:SearchType,:CaseSensitive,"
              ":PartialMatch,:SearchText,:LogicOperation,:AutoEnabled,:AutoReportType,"
              ":AutoInterval,:AutocreateTime,:ReportColour,:FontColour,:IsSorted,:SortedAsc,"
              ":SortedOnField);"),
          OnTable("insert into", QStringLiteral("VelReport")), ReportBindings(row));
}

// Matches on ReportId and rewrites every other column from row.
void TDataAccess::UpdateReport(const TReportRow& row)
{
    Write(Session(),
          QStringLiteral(
              "UPDATE VelReport SET ReportName=:ReportName,MsgByDate=:MsgByDate,MsgDateFrom="
              ":MsgDateFrom,MsgDateTo=:MsgDateTo,Channels=:Channels,FilterType=:FilterType,"
              "RangeType=:RangeType,RangeFrom=:RangeFrom,RangeTo=:RangeTo,PocsagLevels="
              ":PocsagLevels,SearchType=:SearchType,CaseSensitive=:CaseSensitive,PartialMatch="
              ":PartialMatch,SearchText=:SearchText,LogicOperation=:LogicOperation,AutoEnabled="
              ":AutoEnabled,AutoReportType=:AutoReportType,AutoInterval=:AutoInterval,"
              "AutocreateTime=:AutocreateTime,ReportColour=:ReportColour,FontColour=:FontColour,"
              "IsSorted=:IsSorted,SortedAsc=:SortedAsc,SortedOnField=:SortedOnField WHERE "
              "ReportId=:ReportId;"),
          OnTable("update", QStringLiteral("VelReport")), ReportBindings(row));
}

// Removes only the one report row with that id.
void TDataAccess::DeleteReport(int id)
{
    Write(Session(), QStringLiteral("DELETE FROM VelReport WHERE ReportId=:ReportId;"),
          OnTable("delete from", QStringLiteral("VelReport")), {{":ReportId", id}});
}

// The key comes from row.ReportId, which the caller sets first. MsgDateFrom, MsgDateTo and
// AutocreateTime are read as reals. ReadRange and ReadSearch fill the range and search members,
// mirroring AddRangeBindings and AddSearchBindings.
bool TDataAccess::LoadReport(TReportRow& row)
{
    return LoadRow(Session(), QStringLiteral("VelReport"), QStringLiteral("ReportId"), row.ReportId,
                   row, [](const TRowReader& r, TReportRow& out) {
                       out.ReportName = r.Text("ReportName");
                       out.MsgByDate = r.Int("MsgByDate");
                       out.MsgDateFrom = r.Real("MsgDateFrom");
                       out.MsgDateTo = r.Real("MsgDateTo");
                       out.Channels = r.Int("Channels");
                       out.FilterType = r.Int("FilterType");
                       ReadRange(r, out);
                       ReadSearch(r, out);
                       out.LogicOperation = r.Int("LogicOperation");
                       out.AutoEnabled = r.Bool("AutoEnabled");
                       out.AutoReportType = r.Int("AutoReportType");
                       out.AutoInterval = r.Int("AutoInterval");
                       out.AutocreateTime = r.Real("AutocreateTime");
                       out.ReportColour = r.Int("ReportColour");
                       out.FontColour = r.Int("FontColour");
                       out.IsSorted = r.Bool("IsSorted");
                       out.SortedAsc = r.Bool("SortedAsc");
                       out.SortedOnField = r.Int("SortedOnField");
                   });
}

void TDataAccess::ReportKeys(QStringList& list)
{
    // Lists every report id in ascending order; no value is bound.
    ReadKeys(Session(), QStringLiteral("SELECT ReportId FROM VelReport ORDER BY ReportId;"),
             QStringLiteral("VelReport"), {}, list);
}

} // namespace tarvex
