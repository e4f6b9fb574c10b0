// Alarms and their display.
#include "store/datasession.h"

#include "store/folders.h"

namespace tarvex {

using namespace storage;

namespace {

// Maps every alarm field to the named placeholder used by both InsertAlarm and UpdateAlarm, so a
// new column needs a key here and the same name in both SQL strings. Text fields go through
// TextValue and flags through BoolValue, while the integer fields are bound as they are.
TBindings AlarmBindings(const TAlarmRow& row)
{
    return {{":AlarmId", row.AlarmId},
            {":ChannelNo", row.ChannelNo},
            {":AlarmCapcode", row.AlarmCapcode},
            {":AlarmInterval", row.AlarmInterval},
            {":IsCustom", BoolValue(row.IsCustom)},
            {":Page", BoolValue(row.Page)},
            {":Email", BoolValue(row.Email)},
            {":Mobile", BoolValue(row.Mobile)},
            {":SoundFrequency", row.SoundFrequency},
            {":SoundDuration", row.SoundDuration},
            {":RepeatInterval", row.RepeatInterval},
            {":WawFile", TextValue(row.WawFile)},
            {":AlarmEnabled", BoolValue(row.AlarmEnabled)},
            {":UseMsgText", BoolValue(row.UseMsgText)},
            {":SearchType", row.SearchType},
            {":SearchText", TextValue(row.SearchText)},
            {":PartialMatch", BoolValue(row.PartialMatch)},
            {":AlarmName", TextValue(row.AlarmName)}};
}

// Binds the four AlarmDisplay columns. ChannelNo is an inserted value for InsertAlarmDisplay and
// the WHERE key for UpdateAlarmDisplay.
TBindings AlarmDisplayBindings(const TAlarmDisplayRow& row)
{
    return {{":ChannelNo", row.ChannelNo},
            {":RepeatInterval", row.RepeatInterval},
            {":ImageOn", TextValue(row.ImageOn)},
            {":ImageOff", TextValue(row.ImageOff)}};
}

} // namespace

// AlarmId is taken from the caller's row and not generated here; NextAlarmId is the method in this
// file that yields an unused id.
void TDataAccess::InsertAlarm(const TAlarmRow& row)
{
    Write(Session(),
          QStringLiteral(
              "INSERT INTO VelAlarm(AlarmId,ChannelNo,AlarmCapcode,AlarmInterval,IsCustom,Page,"
              "Email,Mobile,SoundFrequency,SoundDuration,RepeatInterval,WawFile,AlarmEnabled,"
              "UseMsgText,SearchType,SearchText,PartialMatch,AlarmName) VALUES(:AlarmId,"
              ":ChannelNo,:AlarmCapcode,:AlarmInterval,:IsCustom,:Page,:Email,:Mobile,"
              ":SoundFrequency,:SoundDuration,:RepeatInterval,:WawFile,:AlarmEnabled,:UseMsgText,"
              ":SearchType,:SearchText,:PartialMatch,:AlarmName);"),
          OnTable("insert into", QStringLiteral("VelAlarm")), AlarmBindings(row));
}

// Every column but AlarmId is overwritten from row. AlarmId only selects the row, so an id with no
// matching row changes nothing.
void TDataAccess::UpdateAlarm(const TAlarmRow& row)
{
    Write(Session(),
          QStringLiteral(
              "UPDATE VelAlarm SET ChannelNo=:ChannelNo,AlarmCapcode=:AlarmCapcode,AlarmInterval="
              ":AlarmInterval,IsCustom=:IsCustom,Page=:Page,Email=:Email,Mobile=:Mobile,"
              "SoundFrequency=:SoundFrequency,SoundDuration=:SoundDuration,RepeatInterval="
              ":RepeatInterval,WawFile=:WawFile,AlarmEnabled=:AlarmEnabled,UseMsgText=:UseMsgText,"
              "SearchType=:SearchType,SearchText=:SearchText,PartialMatch=:PartialMatch,AlarmName="
              ":AlarmName WHERE AlarmId=:AlarmId;"),
          OnTable("update", QStringLiteral("VelAlarm")), AlarmBindings(row));
}

// Removes only the VelAlarm row with this id; the AlarmDisplay table is keyed by channel and is
// not touched by this statement.
void TDataAccess::DeleteAlarm(int alarmId)
{
    Write(Session(), QStringLiteral("DELETE FROM VelAlarm WHERE AlarmId=:AlarmId;"),
          OnTable("delete from", QStringLiteral("VelAlarm")), {{":AlarmId", alarmId}});
}

// row is both key and output: the caller must set row.AlarmId to pick the row, and the lambda then
// fills the other seventeen fields while AlarmId keeps its value. The result is whatever LoadRow
// returns.
bool TDataAccess::LoadAlarm(TAlarmRow& row)
{
    return LoadRow(Session(), QStringLiteral("VelAlarm"), QStringLiteral("AlarmId"), row.AlarmId,
                   row, [](const TRowReader& r, TAlarmRow& out) {
                       out.ChannelNo = r.Int("ChannelNo");
                       out.AlarmCapcode = r.Int("AlarmCapcode");
                       out.AlarmInterval = r.Int("AlarmInterval");
                       out.IsCustom = r.Bool("IsCustom");
                       out.Page = r.Bool("Page");
                       out.Email = r.Bool("Email");
                       out.Mobile = r.Bool("Mobile");
                       out.SoundFrequency = r.Int("SoundFrequency");
                       out.SoundDuration = r.Int("SoundDuration");
                       out.RepeatInterval = r.Int("RepeatInterval");
                       // The stored sound path goes through ExistingOr with
                       // DefaultAlertSoundPath() as its second argument, so the loaded field is
                       // not simply the raw column text.
                       out.WawFile = ExistingOr(r.Text("WawFile"), DefaultAlertSoundPath());
                       out.AlarmEnabled = r.Bool("AlarmEnabled");
                       out.UseMsgText = r.Bool("UseMsgText");
                       out.SearchType = r.Int("SearchType");
                       out.SearchText = r.Text("SearchText");
                       out.PartialMatch = r.Bool("PartialMatch");
                       out.AlarmName = r.Text("AlarmName");
                   });
}

// Fills list with the ids of one channel's alarms, in ascending AlarmId order, taken from the
// query's single AlarmId column.
void TDataAccess::AlarmKeys(int channelNo, QStringList& list)
{
    ReadKeys(
        Session(),
        QStringLiteral("SELECT AlarmId FROM VelAlarm WHERE ChannelNo=:ChannelNo ORDER BY AlarmId;"),
        QStringLiteral("VelAlarm"), {{":ChannelNo", channelNo}}, list);
}

// The query has no ORDER BY, so the order of the returned ids is whatever the database yields and
// must not be relied on.
std::vector<int> TDataAccess::AlarmIds()
{
    return ReadIds(Session(), QStringLiteral("SELECT AlarmId FROM VelAlarm;"),
                   QStringLiteral("VelAlarm"));
}

// Derives the next id from the ids present at this moment. Nothing is written, so the id is not
// held: two calls with no insert between them read the same set of ids.
int TDataAccess::NextAlarmId()
{
    return NextFreeTableId(AlarmIds());
}

void TDataAccess::InsertAlarmDisplay(const TAlarmDisplayRow& row)
{
    Write(Session(),
          QStringLiteral("INSERT INTO AlarmDisplay(ChannelNo,RepeatInterval,ImageOn,ImageOff) "
                         "VALUES(:ChannelNo,:RepeatInterval,:ImageOn,:ImageOff);"),
          OnTable("insert into", QStringLiteral("AlarmDisplay")), AlarmDisplayBindings(row));
}

// Rewrites the repeat interval and both image paths for the channel in row.ChannelNo; the channel
// number itself is not in the SET list.
void TDataAccess::UpdateAlarmDisplay(const TAlarmDisplayRow& row)
{
    Write(Session(),
          QStringLiteral("UPDATE AlarmDisplay SET RepeatInterval=:RepeatInterval,ImageOn=:ImageOn,"
                         "ImageOff=:ImageOff WHERE ChannelNo=:ChannelNo;"),
          OnTable("update", QStringLiteral("AlarmDisplay")), AlarmDisplayBindings(row));
}

// row.ChannelNo must be set first because it is the lookup key. Each image path goes through
// ExistingOr with its own default path as the second argument.
bool TDataAccess::LoadAlarmDisplay(TAlarmDisplayRow& row)
{
    return LoadRow(Session(), QStringLiteral("AlarmDisplay"), QStringLiteral("ChannelNo"),
                   row.ChannelNo, row, [](const TRowReader& r, TAlarmDisplayRow& out) {
                       out.RepeatInterval = r.Int("RepeatInterval");
                       out.ImageOn = ExistingOr(r.Text("ImageOn"), DefaultAlarmOnImagePath());
                       out.ImageOff = ExistingOr(r.Text("ImageOff"), DefaultAlarmOffImagePath());
                   });
}

} // namespace tarvex
