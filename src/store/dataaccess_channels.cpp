// Channels.
#include "store/datasession.h"

namespace tarvex {

using namespace storage;

namespace {

// Supplies the ten placeholders shared by InsertChannel and UpdateChannel; ChannelName and
// Standard go through TextValue and the six on/off flags through BoolValue. A new column needs a
// key here and a matching name in both statements.
TBindings ChannelBindings(const TChannelRow& row)
{
    return {{":ChannelNo", row.ChannelNo},
            {":ChannelName", TextValue(row.ChannelName)},
            {":Frequency", row.Frequency},
            {":Standard", TextValue(row.Standard)},
            {":IsOn", BoolValue(row.IsOn)},
            {":CapFilterOn", BoolValue(row.CapFilterOn)},
            {":TextFilterOn", BoolValue(row.TextFilterOn)},
            {":ComboFilterOn", BoolValue(row.ComboFilterOn)},
            {":ShowFilteredOnly", BoolValue(row.ShowFilteredOnly)},
            {":AlarmOn", BoolValue(row.AlarmOn)}};
}

} // namespace

// ChannelNo comes from the caller and acts as the table key; no number is chosen here.
void TDataAccess::InsertChannel(const TChannelRow& row)
{
    Write(Session(),
          QStringLiteral("INSERT INTO VelChannel(ChannelNo,ChannelName,Frequency,Standard,IsOn,"
                         "CapFilterOn,TextFilterOn,ComboFilterOn,ShowFilteredOnly,AlarmOn) VALUES("
                         ":ChannelNo,:ChannelName,:Frequency,:Standard,:IsOn,:CapFilterOn,"
                         ":TextFilterOn,:ComboFilterOn,:ShowFilteredOnly,:AlarmOn);"),
          OnTable("insert into", QStringLiteral("VelChannel")), ChannelBindings(row));
}

// ChannelNo appears only in the WHERE clause, so this call cannot renumber a channel; a row whose
// number does not exist is left unchanged and nothing is added.
void TDataAccess::UpdateChannel(const TChannelRow& row)
{
    Write(Session(),
          QStringLiteral("UPDATE VelChannel SET ChannelName=:ChannelName,Frequency=:Frequency,"
                         "Standard=:Standard,IsOn=:IsOn,CapFilterOn=:CapFilterOn,TextFilterOn="
                         ":TextFilterOn,ComboFilterOn=:ComboFilterOn,ShowFilteredOnly="
                         ":ShowFilteredOnly,AlarmOn=:AlarmOn WHERE ChannelNo=:ChannelNo;"),
          OnTable("update", QStringLiteral("VelChannel")), ChannelBindings(row));
}

// Deletes only the VelChannel row; alarms and AlarmDisplay rows that carry the same ChannelNo are
// not touched by this statement.
void TDataAccess::DeleteChannel(int channelNo)
{
    Write(Session(), QStringLiteral("DELETE FROM VelChannel WHERE ChannelNo=:ChannelNo;"),
          OnTable("delete from", QStringLiteral("VelChannel")), {{":ChannelNo", channelNo}});
}

// The caller sets row.ChannelNo as the key first; the lambda fills the nine other fields and
// leaves ChannelNo as given.
bool TDataAccess::LoadChannel(TChannelRow& row)
{
    return LoadRow(Session(), QStringLiteral("VelChannel"), QStringLiteral("ChannelNo"),
                   row.ChannelNo, row, [](const TRowReader& r, TChannelRow& out) {
                       out.ChannelName = r.Text("ChannelName");
                       out.Frequency = r.Int("Frequency");
                       out.Standard = r.Text("Standard");
                       out.IsOn = r.Bool("IsOn");
                       out.CapFilterOn = r.Bool("CapFilterOn");
                       out.TextFilterOn = r.Bool("TextFilterOn");
                       out.ComboFilterOn = r.Bool("ComboFilterOn");
                       out.ShowFilteredOnly = r.Bool("ShowFilteredOnly");
                       out.AlarmOn = r.Bool("AlarmOn");
                   });
}

// Lists every channel number in ascending order; the bindings are empty because the query has no
// placeholders.
void TDataAccess::ChannelKeys(QStringList& list)
{
    ReadKeys(Session(), QStringLiteral("SELECT ChannelNo FROM VelChannel ORDER BY ChannelNo;"),
             QStringLiteral("VelChannel"), {}, list);
}

} // namespace tarvex
