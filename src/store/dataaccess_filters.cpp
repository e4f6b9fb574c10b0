// Filters and their criteria, message edits and occurrence counts.
#include "store/datasession.h"

#include "store/folders.h"

namespace tarvex {

using namespace storage;

namespace {

// One binding set serves both InsertFilter and UpdateFilter, so its keys must match the
// placeholders in both SQL strings. Channels, FilterColor and TextColor are bound as plain
// integers, the name and sound path through TextValue.
TBindings FilterBindings(const TFilterRow& row)
{
    return {{":FilterId", row.FilterId},
            {":FilterName", TextValue(row.FilterName)},
            {":FilterType", row.FilterType},
            {":Enabled", BoolValue(row.Enabled)},
            {":Channels", row.Channels},
            {":Page", BoolValue(row.Page)},
            {":Email", BoolValue(row.Email)},
            {":SMS", BoolValue(row.SMS)},
            {":FilterColor", row.FilterColor},
            {":TextColor", row.TextColor},
            {":Occurrence", BoolValue(row.Occurrence)},
            {":AlertSoundOn", BoolValue(row.AlertSoundOn)},
            {":SoundFile", TextValue(row.SoundFile)}};
}

// CapcodeFilter rows take the id plus whatever AddRangeBindings adds; the SQL expects :RangeType,
// :RangeFrom, :RangeTo and :PocsagLevels from it.
TBindings CapcodeFilterBindings(const TFilterCriteriaRow& row)
{
    TBindings values{{":FilterId", row.FilterId}};
    AddRangeBindings(values, row);
    return values;
}

// TextFilter rows take the id plus AddSearchBindings' values, which the SQL names :SearchType,
// :CaseSensitive, :PartialMatch and :SearchText.
TBindings TextFilterBindings(const TFilterCriteriaRow& row)
{
    TBindings values{{":FilterId", row.FilterId}};
    AddSearchBindings(values, row);
    return values;
}

// ComboFilter needs both helpers plus :LogicOperation. Because the same helpers feed the
// single-criteria tables, renaming a key in either helper affects every statement that uses it.
TBindings ComboFilterBindings(const TFilterCriteriaRow& row)
{
    TBindings values{{":FilterId", row.FilterId}, {":LogicOperation", row.LogicOperation}};
    AddRangeBindings(values, row);
    AddSearchBindings(values, row);
    return values;
}

// Message edit settings are read and updated by FilterId. ParseChar, DeleteNoOfChar and DeletePos
// are bound as integers and the four strings through TextValue.
TBindings MsgEditBindings(const TMsgEditRow& row)
{
    return {{":FilterId", row.FilterId},
            {":ParseEnabled", BoolValue(row.ParseEnabled)},
            {":ModifyEnabled", BoolValue(row.ModifyEnabled)},
            {":DeleteEnabled", BoolValue(row.DeleteEnabled)},
            {":UseCase", BoolValue(row.UseCase)},
            {":ParseChar", row.ParseChar},
            {":UseParts", TextValue(row.UseParts)},
            {":ReplaceWhat", TextValue(row.ReplaceWhat)},
            {":ReplaceWith", TextValue(row.ReplaceWith)},
            {":ConcatStr", TextValue(row.ConcatStr)},
            {":DeleteNoOfChar", row.DeleteNoOfChar},
            {":DeletePos", row.DeletePos}};
}

// Occurrence settings are keyed by OwnerId rather than FilterId; the value bound here is the one
// UpdateOccurrence matches on.
TBindings OccurrenceBindings(const TOccurrenceRow& row)
{
    return {{":OwnerId", row.OwnerId},
            {":OccurrenceInterval", row.OccurrenceInterval},
            {":OccurrenceCount", row.OccurrenceCount},
            {":EmailEnabled", BoolValue(row.EmailEnabled)},
            {":PageEnabled", BoolValue(row.PageEnabled)},
            {":SmsEnabled", BoolValue(row.SmsEnabled)},
            {":PopupEnabled", BoolValue(row.PopupEnabled)},
            {":UseUniqueMsg", BoolValue(row.UseUniqueMsg)},
            {":FormatStr", TextValue(row.FormatStr)},
            {":EmailSubject", TextValue(row.EmailSubject)}};
}

} // namespace

// Writes only the Filter row. Criteria, message edits and occurrence settings go to their own
// tables through the separate Insert methods below.
void TDataAccess::InsertFilter(const TFilterRow& row)
{
    Write(Session(),
          QStringLiteral(
              "INSERT INTO Filter(FilterId,FilterName,FilterType,Enabled,Channels,Page,Email,SMS,"
              "FilterColor,TextColor,Occurrence,AlertSoundOn,SoundFile) VALUES(:FilterId,"
              ":FilterName,:FilterType,:Enabled,:Channels,:Page,:Email,:SMS,:FilterColor,"
              ":TextColor,:Occurrence,:AlertSoundOn,:SoundFile);"),
          OnTable("insert into", QStringLiteral("Filter")), FilterBindings(row));
}

// FilterId selects the row and is the one bound value left out of the SET list; all other columns,
// FilterType included, are overwritten.
void TDataAccess::UpdateFilter(const TFilterRow& row)
{
    Write(Session(),
          QStringLiteral(
              "UPDATE Filter SET FilterName=:FilterName,FilterType=:FilterType,Enabled=:Enabled,"
              "Channels=:Channels,Page=:Page,Email=:Email,SMS=:SMS,FilterColor=:FilterColor,"
              "TextColor=:TextColor,Occurrence=:Occurrence,AlertSoundOn=:AlertSoundOn,"
              "SoundFile=:SoundFile WHERE FilterId=:FilterId;"),
          OnTable("update", QStringLiteral("Filter")), FilterBindings(row));
}

// Deletes only from Filter. CapcodeFilter, TextFilter, ComboFilter, FilterMsgEdit and
// VelOccurrence rows with the same id are not touched by this statement.
void TDataAccess::DeleteFilter(int id)
{
    Write(Session(), QStringLiteral("DELETE FROM Filter WHERE FilterId=:FilterId;"),
          OnTable("delete from", QStringLiteral("Filter")), {{":FilterId", id}});
}

// The caller must set row.FilterId as the key. The lambda fills the fields it names, and SoundFile
// goes through ExistingOr with the default alert sound path as its second argument.
bool TDataAccess::LoadFilter(TFilterRow& row)
{
    return LoadRow(Session(), QStringLiteral("Filter"), QStringLiteral("FilterId"), row.FilterId,
                   row, [](const TRowReader& r, TFilterRow& out) {
                       out.FilterName = r.Text("FilterName");
                       out.Enabled = r.Bool("Enabled");
                       out.Channels = r.Int("Channels");
                       out.Page = r.Bool("Page");
                       out.Email = r.Bool("Email");
                       out.SMS = r.Bool("SMS");
                       out.FilterColor = r.Int("FilterColor");
                       out.TextColor = r.Int("TextColor");
                       out.Occurrence = r.Bool("Occurrence");
                       out.AlertSoundOn = r.Bool("AlertSoundOn");
                       out.SoundFile = ExistingOr(r.Text("SoundFile"), DefaultAlertSoundPath());
                   });
}

// Each entry has the form id=type, built from the two selected columns; FilterId 4 with FilterType
// 2 gives the entry "4=2". Entries come in ascending FilterId order.
void TDataAccess::FilterKeys(QStringList& list)
{
    // Clearing first means the list holds only this query's rows, and ends up empty if the
    // callback never runs.
    list.clear();
    Read(Session(), QStringLiteral("SELECT FilterId,FilterType FROM Filter ORDER BY FilterId;"),
         QStringLiteral("Filter"), {}, [&](QSqlQuery& query) {
             // Columns are read by position, so the SELECT list must keep FilterId first and
             // FilterType second.
             list << query.value(0).toString() + QLatin1Char('=') + query.value(1).toString();
         });
}

// TFilterCriteriaRow is shared by the capcode, text and combo tables; here only FilterId and the
// range columns are written.
void TDataAccess::InsertCapcodeFilter(const TFilterCriteriaRow& row)
{
    Write(Session(),
          QStringLiteral("INSERT INTO CapcodeFilter(FilterId,RangeType,RangeFrom,RangeTo,"
                         "PocsagLevels) VALUES(:FilterId,:RangeType,:RangeFrom,:RangeTo,"
                         ":PocsagLevels);"),
          OnTable("insert into", QStringLiteral("CapcodeFilter")), CapcodeFilterBindings(row));
}

// Only the range columns change; FilterId picks the row.
void TDataAccess::UpdateCapcodeFilter(const TFilterCriteriaRow& row)
{
    Write(Session(),
          QStringLiteral("UPDATE CapcodeFilter SET RangeType=:RangeType,RangeFrom=:RangeFrom,"
                         "RangeTo=:RangeTo,PocsagLevels=:PocsagLevels WHERE FilterId=:FilterId;"),
          OnTable("update", QStringLiteral("CapcodeFilter")), CapcodeFilterBindings(row));
}

// ReadRange is passed as the row reader, the same function LoadComboFilter calls for its range
// columns, so both tables are read the same way.
bool TDataAccess::LoadCapcodeFilter(TFilterCriteriaRow& row)
{
    return LoadRow(Session(), QStringLiteral("CapcodeFilter"), QStringLiteral("FilterId"),
                   row.FilterId, row, ReadRange<TFilterCriteriaRow>);
}

// Writes FilterId and the four search columns into TextFilter.
void TDataAccess::InsertTextFilter(const TFilterCriteriaRow& row)
{
    Write(Session(),
          QStringLiteral("INSERT INTO TextFilter(FilterId,SearchType,CaseSensitive,PartialMatch,"
                         "SearchText) VALUES(:FilterId,:SearchType,:CaseSensitive,:PartialMatch,"
                         ":SearchText);"),
          OnTable("insert into", QStringLiteral("TextFilter")), TextFilterBindings(row));
}

// Only the search columns change; FilterId picks the row.
void TDataAccess::UpdateTextFilter(const TFilterCriteriaRow& row)
{
    Write(Session(),
          QStringLiteral("UPDATE TextFilter SET SearchType=:SearchType,CaseSensitive="
                         ":CaseSensitive,PartialMatch=:PartialMatch,SearchText=:SearchText WHERE "
                         "FilterId=:FilterId;"),
          OnTable("update", QStringLiteral("TextFilter")), TextFilterBindings(row));
}

// ReadSearch is passed as the row reader, the same function LoadComboFilter calls for its search
// columns.
bool TDataAccess::LoadTextFilter(TFilterCriteriaRow& row)
{
    return LoadRow(Session(), QStringLiteral("TextFilter"), QStringLiteral("FilterId"),
                   row.FilterId, row, ReadSearch<TFilterCriteriaRow>);
}

// A combo filter keeps its LogicOperation, range columns and search columns together in one
// ComboFilter row.
void TDataAccess::InsertComboFilter(const TFilterCriteriaRow& row)
{
    Write(Session(),
          QStringLiteral("INSERT INTO ComboFilter(FilterId,LogicOperation,RangeType,RangeFrom,"
                         "RangeTo,PocsagLevels,SearchType,CaseSensitive,PartialMatch,SearchText) "
                         "VALUES(:FilterId,:LogicOperation,:RangeType,:RangeFrom,:RangeTo,"
                         ":PocsagLevels,:SearchType,:CaseSensitive,:PartialMatch,:SearchText);"),
          OnTable("insert into", QStringLiteral("ComboFilter")), ComboFilterBindings(row));
}

void TDataAccess::UpdateComboFilter(const TFilterCriteriaRow& row)
{
    Write(Session(),
          QStringLiteral("UPDATE ComboFilter SET LogicOperation=:LogicOperation,RangeType="
                         ":RangeType,RangeFrom=:RangeFrom,RangeTo=:RangeTo,PocsagLevels="
                         ":PocsagLevels,SearchType=:SearchType,CaseSensitive=:CaseSensitive,"
                         "PartialMatch=:PartialMatch,SearchText=:SearchText WHERE "
                         "FilterId=:FilterId;"),
          OnTable("update", QStringLiteral("ComboFilter")), ComboFilterBindings(row));
}

// LogicOperation is read first, then ReadRange and ReadSearch each fill their part of out from the
// same reader r over the single ComboFilter row.
bool TDataAccess::LoadComboFilter(TFilterCriteriaRow& row)
{
    return LoadRow(Session(), QStringLiteral("ComboFilter"), QStringLiteral("FilterId"),
                   row.FilterId, row, [](const TRowReader& r, TFilterCriteriaRow& out) {
                       out.LogicOperation = r.Int("LogicOperation");
                       ReadRange(r, out);
                       ReadSearch(r, out);
                   });
}

// Message edit settings live apart from the Filter row and are linked to it only through FilterId.
void TDataAccess::InsertMsgEdit(const TMsgEditRow& row)
{
    Write(Session(),
          QStringLiteral("INSERT INTO FilterMsgEdit (FilterId,ParseEnabled,ModifyEnabled,"
                         "DeleteEnabled,UseCase,ParseChar,UseParts,ReplaceWhat,ReplaceWith,"
                         "ConcatStr,DeleteNoOfChar,DeletePos) VALUES(:FilterId,:ParseEnabled,"
                         ":ModifyEnabled,:DeleteEnabled,:UseCase,:ParseChar,:UseParts,"
                         ":ReplaceWhat,:ReplaceWith,:ConcatStr,:DeleteNoOfChar,:DeletePos);"),
          OnTable("insert into", QStringLiteral("FilterMsgEdit")), MsgEditBindings(row));
}

// FilterId selects the row; every other column is overwritten from row.
void TDataAccess::UpdateMsgEdit(const TMsgEditRow& row)
{
    Write(Session(),
          QStringLiteral("UPDATE FilterMsgEdit SET ParseEnabled=:ParseEnabled,ModifyEnabled="
                         ":ModifyEnabled,DeleteEnabled=:DeleteEnabled,UseCase=:UseCase,ParseChar="
                         ":ParseChar,UseParts=:UseParts,ReplaceWhat=:ReplaceWhat,ReplaceWith="
                         ":ReplaceWith,ConcatStr=:ConcatStr,DeleteNoOfChar=:DeleteNoOfChar,"
                         "DeletePos=:DeletePos WHERE FilterId=:FilterId;"),
          OnTable("update", QStringLiteral("FilterMsgEdit")), MsgEditBindings(row));
}

// The caller sets row.FilterId as the key; the lambda fills the eleven other fields.
bool TDataAccess::LoadMsgEdit(TMsgEditRow& row)
{
    return LoadRow(Session(), QStringLiteral("FilterMsgEdit"), QStringLiteral("FilterId"),
                   row.FilterId, row, [](const TRowReader& r, TMsgEditRow& out) {
                       out.ParseEnabled = r.Bool("ParseEnabled");
                       out.ModifyEnabled = r.Bool("ModifyEnabled");
                       out.DeleteEnabled = r.Bool("DeleteEnabled");
                       out.UseCase = r.Bool("UseCase");
                       // ParseChar is stored and read back as an integer, matching how
                       // MsgEditBindings binds it.
                       out.ParseChar = r.Int("ParseChar");
                       out.UseParts = r.Text("UseParts");
                       out.ReplaceWhat = r.Text("ReplaceWhat");
                       out.ReplaceWith = r.Text("ReplaceWith");
                       out.ConcatStr = r.Text("ConcatStr");
                       out.DeleteNoOfChar = r.Int("DeleteNoOfChar");
                       out.DeletePos = r.Int("DeletePos");
                   });
}

// OwnerId comes from the caller and is the key that UpdateOccurrence and LoadOccurrence later
// match on.
void TDataAccess::InsertOccurrence(const TOccurrenceRow& row)
{
    Write(Session(),
          QStringLiteral("INSERT INTO VelOccurrence (OwnerId,OccurrenceInterval,OccurrenceCount,"
                         "EmailEnabled,PageEnabled,SmsEnabled,PopupEnabled,UseUniqueMsg,FormatStr,"
                         "EmailSubject) VALUES(:OwnerId,:OccurrenceInterval,:OccurrenceCount,"
                         ":EmailEnabled,:PageEnabled,:SmsEnabled,:PopupEnabled,:UseUniqueMsg,"
                         ":FormatStr,:EmailSubject);"),
          OnTable("insert into", QStringLiteral("VelOccurrence")), OccurrenceBindings(row));
}

// OwnerId selects the row; every other column is overwritten from row.
void TDataAccess::UpdateOccurrence(const TOccurrenceRow& row)
{
    Write(Session(),
          QStringLiteral("UPDATE VelOccurrence SET OccurrenceInterval=:OccurrenceInterval,"
                         "OccurrenceCount=:OccurrenceCount,EmailEnabled=:EmailEnabled,PageEnabled="
                         ":PageEnabled,SmsEnabled=:SmsEnabled,PopupEnabled=:PopupEnabled,"
                         "UseUniqueMsg=:UseUniqueMsg,FormatStr=:FormatStr,EmailSubject="
                         ":EmailSubject WHERE OwnerId=:OwnerId;"),
          OnTable("update", QStringLiteral("VelOccurrence")), OccurrenceBindings(row));
}

// The caller sets row.OwnerId as the key; the lambda fills the nine other fields and leaves
// OwnerId as given.
bool TDataAccess::LoadOccurrence(TOccurrenceRow& row)
{
    return LoadRow(Session(), QStringLiteral("VelOccurrence"), QStringLiteral("OwnerId"),
                   row.OwnerId, row, [](const TRowReader& r, TOccurrenceRow& out) {
                       out.OccurrenceInterval = r.Int("OccurrenceInterval");
                       out.OccurrenceCount = r.Int("OccurrenceCount");
                       out.EmailEnabled = r.Bool("EmailEnabled");
                       out.PageEnabled = r.Bool("PageEnabled");
                       out.SmsEnabled = r.Bool("SmsEnabled");
                       out.PopupEnabled = r.Bool("PopupEnabled");
                       out.UseUniqueMsg = r.Bool("UseUniqueMsg");
                       out.FormatStr = r.Text("FormatStr");
                       out.EmailSubject = r.Text("EmailSubject");
                   });
}

} // namespace tarvex
