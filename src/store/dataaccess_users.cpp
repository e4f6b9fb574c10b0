// Users.
#include "store/datasession.h"

namespace tarvex {

using namespace storage;

namespace {

// Insert and update bind this same list, so both name all five columns; in the update, :LoginId is
// only the key of the WHERE clause. Texts go through TextValue, so a null text is stored as empty.
TBindings MemberBindings(const TMemberRow& row)
{
    return {{":LoginId", TextValue(row.LoginId)},
            {":Passwd", TextValue(row.Passwd)},
            {":Permission", row.Permission},
            {":PagerId", row.PagerId},
            {":Email", TextValue(row.Email)}};
}

} // namespace

// A LoginId already in the table fails in Exec and comes back as EVelDuplicateObject.
void TDataAccess::InsertMember(const TMemberRow& row)
{
    Write(Session(),
          QStringLiteral("INSERT INTO Member(LoginId,Passwd,Permission,PagerId,Email) VALUES("
                         ":LoginId,:Passwd,:Permission,:PagerId,:Email);"),
          OnTable("insert into", QStringLiteral("Member")), MemberBindings(row));
}

void TDataAccess::UpdateMember(const TMemberRow& row)
{
    Write(Session(),
          QStringLiteral("UPDATE Member SET Passwd=:Passwd,Permission=:Permission,PagerId="
                         ":PagerId,Email=:Email WHERE LoginId=:LoginId;"),
          OnTable("update", QStringLiteral("Member")), MemberBindings(row));
}

void TDataAccess::DeleteMember(const QString& loginId)
{
    Write(Session(), QStringLiteral("DELETE FROM Member WHERE LoginId=:LoginId;"),
          OnTable("delete from", QStringLiteral("Member")), {{":LoginId", TextValue(loginId)}});
}

// row.LoginId is the key read in. Returns false with row untouched when no member has that
// LoginId; a missing column throws instead of returning.
bool TDataAccess::LoadMember(TMemberRow& row)
{
    return LoadRow(Session(), QStringLiteral("Member"), QStringLiteral("LoginId"),
                   TextValue(row.LoginId), row, [](const TRowReader& r, TMemberRow& out) {
                       out.Passwd = r.Text("Passwd");
                       out.Permission = r.Int("Permission");
                       out.PagerId = r.Int("PagerId");
                       out.Email = r.Text("Email");
                   });
}

// The list is replaced by every LoginId, in sorted order.
void TDataAccess::MemberKeys(QStringList& list)
{
    ReadKeys(Session(), QStringLiteral("SELECT LoginId FROM Member ORDER BY LoginId;"),
             QStringLiteral("Member"), {}, list);
}

} // namespace tarvex
