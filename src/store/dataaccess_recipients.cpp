// Pop-up alerts and the page, SMS and e-mail recipients of filters, alarms and reports.
#include "store/datasession.h"

#include <algorithm>

namespace tarvex {

using namespace storage;

namespace {

// Owner kind 5 picks the alarm table; any other owner kind, unlisted ones included, gets the
// filter table.
QString PopAlertTable(int ownerKind)
{
    return ownerKind == 5 ? QStringLiteral("AlarmPopAlert") : QStringLiteral("FilterPopAlert");
}

// A recipient table and its address column, with that column's parameter. E-mail rows also
// keep a subject.
struct TOutMsgTable {
    QString table;
    QString keyColumn;
    // Points at a string literal in kKeys, so it stays valid after RequireOutMsgTable returns.
    const char* keyParam;
    bool email;
};

// Only kinds 1, 2 and 3 have recipient tables. The public methods return early, or return false,
// for any other kind before a table is looked up.
bool IsOutMsgKind(int kind)
{
    return kind >= 1 && kind <= 3;
}

// The table for the combination; raises for an owner kind that has no such recipients.
TOutMsgTable RequireOutMsgTable(const TDataSession& session, int ownerKind, int kind)
{
    struct TTable {
        int kind;
        int ownerKind;
        const char* name;
    };
    // Seven pairs are valid: kinds 1 and 2 with owner kinds 1 and 5, and kind 3 also with owner
    // kind 6. For example, kind 2 with owner kind 5 gives MobileAlarm.
    static constexpr TTable kTables[] = {
        {1, 1, "PageFilter"},  {1, 5, "PageAlarm"},  {2, 1, "MobileFilter"}, {2, 5, "MobileAlarm"},
        {3, 1, "EmailFilter"}, {3, 5, "EmailAlarm"}, {3, 6, "EmailReport"}};
    // The address column of kinds 1 to 3 and its parameter.
    static constexpr std::pair<const char*, const char*> kKeys[] = {
        {"Capcode", ":Capcode"}, {"PhoneNo", ":PhoneNo"}, {"VelEmail", ":VelEmail"}};
    const auto found = std::find_if(std::begin(kTables), std::end(kTables), [&](const TTable& t) {
        return t.kind == kind && t.ownerKind == ownerKind;
    });
    // A pair not listed, such as kind 1 with owner kind 6, goes to Raise with the store's path.
    if (found == std::end(kTables))
        Raise(session.Path(), QStringLiteral("choose a recipient table"),
              QStringLiteral("no recipients of kind %1 are kept for owner kind %2")
                  .arg(kind)
                  .arg(ownerKind));
    // kind - 1 indexes kKeys, which is only in range for kinds 1 to 3. For example, kind 3 gives
    // VelEmail with :VelEmail and sets email to true.
    const auto& [column, param] = kKeys[kind - 1];
    return {QLatin1String(found->name), QLatin1String(column), param, kind == 3};
}

// Shared by InsertPopAlert and UpdatePopAlert, so both bind the same fifteen parameters.
TBindings PopAlertBindings(const TPopAlertRow& row)
{
    return {{":PopId", row.PopId},
            {":Enabled", BoolValue(row.Enabled)},
            {":Title", TextValue(row.Title)},
            {":Width", row.Width},
            {":Height", row.Height},
            {":Colour", row.Colour},
            {":FontColour", row.FontColour},
            {":FontName", TextValue(row.FontName)},
            {":FontSize", row.FontSize},
            {":FontStyle", row.FontStyle},
            {":DoFlash", BoolValue(row.DoFlash)},
            {":FlashInterval", row.FlashInterval},
            {":Timeout", row.Timeout},
            {":FormatStr", TextValue(row.FormatStr)},
            {":UsageFlag", row.UsageFlag}};
}

// ownerParam: the e-mail tables' insert names the owner ":id", every other statement
// ":OwnerId". Only e-mail recipients keep a subject.
TBindings OutMsgBindings(const TOutMsgRow& row, const TOutMsgTable& target, const char* ownerParam)
{
    // The owner is bound under the name the caller passes. The address goes under the table's own
    // key parameter, for example :PhoneNo for kind 2.
    TBindings values{{ownerParam, row.OwnerId},
                     {target.keyParam, TextValue(row.Address)},
                     {":FormatStr", TextValue(row.FormatStr)},
                     {":UsageFlag", row.UsageFlag}};
    if (target.email)
        values.push_back({":Subject", TextValue(row.Subject)});
    return values;
}

} // namespace

// --- Popups --------------------------------------------------------------------------------

void TDataAccess::InsertPopAlert(const TPopAlertRow& row, int ownerKind)
{
    const QString table = PopAlertTable(ownerKind);
    // The table name is one of the two fixed names from PopAlertTable. The INSERT names no
    // columns, so the values must follow that table's column order.
    Write(Session(),
          QStringLiteral("INSERT INTO %1 VALUES(:PopId,:Enabled,:Title,:Width,:Height,:Colour,"
                         ":FontColour,:FontName,:FontSize,:FontStyle,:DoFlash,:FlashInterval,"
                         ":Timeout,:FormatStr,:UsageFlag);")
              .arg(table),
          OnTable("insert into", table), PopAlertBindings(row));
}

void TDataAccess::UpdatePopAlert(const TPopAlertRow& row, int ownerKind)
{
    const QString table = PopAlertTable(ownerKind);
    Write(Session(),
          QStringLiteral("UPDATE %1 SET Enabled=:Enabled,Title=:Title,Width=:Width,Height="
                         ":Height,Colour=:Colour,FontColour=:FontColour,FontName=:FontName,"
                         "FontSize=:FontSize,FontStyle=:FontStyle,DoFlash=:DoFlash,FlashInterval="
                         ":FlashInterval,Timeout=:Timeout,FormatStr=:FormatStr,UsageFlag="
                         ":UsageFlag WHERE PopId=:PopId;")
              .arg(table),
          OnTable("update", table), PopAlertBindings(row));
}

bool TDataAccess::LoadPopAlert(TPopAlertRow& row, int ownerKind)
{
    // Looks up by row.PopId in the table chosen by ownerKind; the caller sets PopId first.
    return LoadRow(Session(), PopAlertTable(ownerKind), QStringLiteral("PopId"), row.PopId, row,
                   [](const TRowReader& r, TPopAlertRow& out) {
                       out.Enabled = r.Bool("Enabled");
                       out.Title = r.Text("Title");
                       out.Width = r.Int("Width");
                       out.Height = r.Int("Height");
                       out.Colour = r.Int("Colour");
                       out.FontColour = r.Int("FontColour");
                       out.FontName = r.Text("FontName");
                       out.FontSize = r.Int("FontSize");
                       out.FontStyle = r.Int("FontStyle");
                       out.DoFlash = r.Bool("DoFlash");
                       out.FlashInterval = r.Int("FlashInterval");
                       out.Timeout = r.Int("Timeout");
                       out.FormatStr = r.Text("FormatStr");
                       out.UsageFlag = r.Int("UsageFlag");
                   });
}

// --- Recipients ----------------------------------------------------------------------------

void TDataAccess::InsertOutMsg(const TOutMsgRow& row, int ownerKind, int kind)
{
    if (!IsOutMsgKind(kind))
        return;
    TDataSession& session = Session();
    const TOutMsgTable target = RequireOutMsgTable(session, ownerKind, kind);
    // The e-mail insert names the owner :id and spells out :VelEmail and :Subject. The other
    // inserts use :OwnerId and build the address parameter from the column, for example :Capcode,
    // which matches keyParam. Neither form names columns, so the values follow each table's column
    // order.
    const QString text =
        target.email ? QStringLiteral("INSERT INTO %1 VALUES(:id,:VelEmail,:FormatStr,:Subject,"
                                      ":UsageFlag);")
                           .arg(target.table)
                     : QStringLiteral("INSERT INTO %1 VALUES(:OwnerId,:%2,:FormatStr,:UsageFlag);")
                           .arg(target.table, target.keyColumn);
    Write(session, text, OnTable("insert into", target.table),
          OutMsgBindings(row, target, target.email ? ":id" : ":OwnerId"));
}

void TDataAccess::UpdateOutMsg(const TOutMsgRow& row, int ownerKind, int kind)
{
    if (!IsOutMsgKind(kind))
        return;
    TDataSession& session = Session();
    const TOutMsgTable target = RequireOutMsgTable(session, ownerKind, kind);
    const QString text =
        target.email
            ? QStringLiteral("UPDATE %1 SET FormatStr=:FormatStr,Subject=:Subject,UsageFlag="
                             ":UsageFlag WHERE OwnerId=:OwnerId AND VelEmail=:VelEmail;")
                  .arg(target.table)
            : QStringLiteral("UPDATE %1 SET FormatStr=:FormatStr,UsageFlag=:UsageFlag WHERE "
                             "OwnerId=:OwnerId AND %2=:%2;")
                  .arg(target.table, target.keyColumn);
    // The update always binds the owner as :OwnerId to match its WHERE clause; e-mail rows also
    // get their Subject rewritten.
    Write(session, text, OnTable("update", target.table), OutMsgBindings(row, target, ":OwnerId"));
}

bool TDataAccess::LoadOutMsg(TOutMsgRow& row, int ownerKind, int kind)
{
    if (!IsOutMsgKind(kind))
        return false;
    TDataSession& session = Session();
    const TOutMsgTable target = RequireOutMsgTable(session, ownerKind, kind);
    // One recipient is identified by owner and address together; %2 supplies both the column and
    // its parameter name.
    QSqlQuery& query =
        session.Statement(QStringLiteral("SELECT * FROM %1 WHERE OwnerId=:OwnerId AND %2=:%2;")
                              .arg(target.table, target.keyColumn),
                          OnTable("read", target.table));
    Bind(query, {{":OwnerId", row.OwnerId}, {target.keyParam, TextValue(row.Address)}});
    // ReadOneRow fills FormatStr and UsageFlag, plus Subject only for e-mail tables; OwnerId and
    // Address keep the caller's values.
    return ReadOneRow(session, query, target.table, row,
                      [&target](const TRowReader& r, TOutMsgRow& out) {
                          out.FormatStr = r.Text("FormatStr");
                          if (target.email)
                              out.Subject = r.Text("Subject");
                          out.UsageFlag = r.Int("UsageFlag");
                      });
}

void TDataAccess::DeleteOutMsg(int ownerId, const QString& address, int ownerKind, int kind)
{
    if (!IsOutMsgKind(kind))
        return;
    TDataSession& session = Session();
    const TOutMsgTable target = RequireOutMsgTable(session, ownerKind, kind);
    // Removes the one recipient matching both owner and address.
    Write(session,
          QStringLiteral("DELETE FROM %1 WHERE OwnerId=:OwnerId AND %2=:%2;")
              .arg(target.table, target.keyColumn),
          OnTable("delete from", target.table),
          {{":OwnerId", ownerId}, {target.keyParam, TextValue(address)}});
}

void TDataAccess::OutMsgKeys(QStringList& list, int ownerId, int ownerKind, int kind)
{
    if (!IsOutMsgKind(kind))
        return;
    TDataSession& session = Session();
    const TOutMsgTable target = RequireOutMsgTable(session, ownerKind, kind);
    // Lists one owner's addresses from the chosen table, sorted by the address column.
    ReadKeys(session,
             QStringLiteral("SELECT %1 FROM %2 WHERE OwnerId=:OwnerId ORDER BY %1;")
                 .arg(target.keyColumn, target.table),
             target.table, {{":OwnerId", ownerId}}, list);
}

} // namespace tarvex
