#pragma once
// Outgoing message definitions: one recipient (pager id, mobile number or e-mail address)
// with its format strings, and the lists of them that filters, alarms and reports own.

#include "core/object.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace tarvex {

class TDataAccess;
class TOutMsgList;
struct TOutMsgRow;

enum TOutMsgKind { omkUnknown = 0, omkPage = 1, omkSMS = 2, omkEmail = 3 };
enum TOwnerKind { okChannel = 0, okFilter = 1, okUser = 2, okGrid = 3, okProtocol = 4,
                  okAlarm = 5, okReport = 6, okEmail = 7 };

// "Channel", "Filter", "User", "Grid", "Protocol", "Alarm", "Report", "Email".
QString OwnerKindName(int ownerKind);
// "Pager", "Mobile", "Email", or "Unknown".
QString OutMsgTypeName(int kind);
// "pager id", "mobile number", "email address", or "unknown".
QString OutMsgAddressLabel(int kind);

// Checks of an address the user typed for a new recipient: the text for the error box, or
// empty when the address is acceptable. Pager ids accept any text.
QString CheckEmailAddress(const QString& address);
QString CheckMobileNumber(const QString& number);
QString CheckOutMsgAddress(int kind, const QString& address);

// One recipient. Its Id is the owner's id and its Name the address; the pair is its key.
// It lives in a TOutMsgList and reaches the database through it.
class TOutMsg : public TVelObject {
public:
    // A definition of the kind's class: TSMSMsg for 2, TEmailMsg for 3, TPageMsg otherwise.
    static std::unique_ptr<TOutMsg> Create(int kind, int ownerId, const QString& address);

    int Kind() const { return m_kind; }
    int OwnerId() const { return Id(); }
    const QString& Address() const { return Name(); }
    int OwnerKind() const { return m_ownerKind; }
    void SetOwnerKind(int ownerKind) { m_ownerKind = ownerKind; }
    const QString& DisplayName() const { return m_displayName; }
    // The list the definition lives in, or nullptr before it is added.
    TOutMsgList* List() const;

    bool FilterHitOn() const { return m_filterHitOn; }
    bool OccurrenceHitOn() const { return m_occurrenceHitOn; }
    const QString& FormatStr() const { return m_formatStr; }
    const QString& Subject() const { return m_subject; }

    // Index 0 filter hits, 1 traffic-monitor hits; other indexes read false, write nothing.
    bool Usage(int index) const;
    void SetUsage(int index, bool value);
    // Sets both bits without marking the object modified.
    void SetUsageBits(int bits);
    int GetUsageBits() const;
    // Compares with case, so that an edit of letter case alone is kept.
    void SetFormatStr(const QString& text);
    void SetSubject(const QString& text);

    // The working buffer: the expanded message, filled by the senders just before sending.
    QStringList Lines;

    void Insert() override;
    void Update() override;
    void Delete() override;
    void Load() override;
    // Copies the texts and usage bits through the setters, then takes the source's flags.
    // A source that is not a definition changes nothing.
    void CopyFrom(const TVelObject& source) override;
    void Describe(QStringList& lines) const override;
    // Same owner, address, usage bits and format string (and subject for e-mail), with case.
    bool Equals(const TOutMsg& other) const;

protected:
    // Raises EVelIncompleteObject for an owner id <= 0 or an empty address.
    TOutMsg(int kind, int ownerId, const QString& address);

private:
    friend class TOutMsgList;
    void AttachTo(TOutMsgList* list);
    // The list's database, or EVelNoObject naming what could not be done.
    TDataAccess& Database(const QString& action) const;
    TOutMsgRow ToRow() const;

    int m_kind;
    int m_ownerKind = 0;
    QString m_displayName;
    bool m_filterHitOn = true;
    bool m_occurrenceHitOn = false;
    QString m_formatStr;
    QString m_subject;
};

class TPageMsg : public TOutMsg {
public:
    TPageMsg(int ownerId, const QString& address) : TOutMsg(omkPage, ownerId, address) {}
};

class TSMSMsg : public TOutMsg {
public:
    TSMSMsg(int ownerId, const QString& address) : TOutMsg(omkSMS, ownerId, address) {}
};

class TEmailMsg : public TOutMsg {
public:
    TEmailMsg(int ownerId, const QString& address) : TOutMsg(omkEmail, ownerId, address) {}
};

// The recipients of one kind of one owner (filter, alarm or report). The owner gives it the
// database; a list without one (the copies that hits and editors carry) works in memory only.
class TOutMsgList : public TVelObjectList {
public:
    int Kind() const { return m_kind; }
    int OwnerId() const { return m_ownerId; }
    int OwnerKind() const { return m_ownerKind; }
    TOutMsg* Item(int index) const { return ItemAs<TOutMsg>(index); }

    // Not owned.
    TDataAccess* Database() const { return m_db; }
    void SetDatabase(TDataAccess* db) { m_db = db; }

    bool Exists(const TVelObject& object) const override;
    QString DuplicateText(const TVelObject& object) const override;
    // Replaces the content by the definitions stored for the owner, in database order. Rows
    // whose address is empty or repeats another ignoring case are skipped. Raises
    // EVelNoObject without a database.
    void Load(const TProgress& progress) override;
    void Load() { Load(TProgress()); }

    // Creates a definition of the list's kind for the address and adds it.
    TOutMsg* AddNew(const QString& address);
    // Replaces the content by copies of the source's definitions (no database access).
    void CopyFrom(const TOutMsgList& source);
    bool DeleteByAddress(const QString& address, bool confirm);
    // The addresses joined with ", ", or "None".
    QString GetAddressesText() const;
    bool Equals(const TOutMsgList& other) const;

protected:
    TOutMsgList(int kind, int ownerId, int ownerKind);

private:
    int m_kind;
    int m_ownerId;
    int m_ownerKind;
    TDataAccess* m_db = nullptr;
};

class TPageList : public TOutMsgList {
public:
    TPageList(int ownerId, int ownerKind) : TOutMsgList(omkPage, ownerId, ownerKind) {}
};

class TSMSList : public TOutMsgList {
public:
    TSMSList(int ownerId, int ownerKind) : TOutMsgList(omkSMS, ownerId, ownerKind) {}
};

class TEmailList : public TOutMsgList {
public:
    TEmailList(int ownerId, int ownerKind) : TOutMsgList(omkEmail, ownerId, ownerKind) {}
};

// The e-mail, pager and SMS recipients of one owner (a filter or an alarm).
class TRecipientLists {
public:
    // db is not owned and may be null for lists that are never stored.
    TRecipientLists(int ownerId, int ownerKind, TDataAccess* db);

    TEmailList& Email() const { return *m_email; }
    TPageList& Page() const { return *m_page; }
    TSMSList& SMS() const { return *m_sms; }

    void Load();
    void SaveAll();
    void CopyFrom(const TRecipientLists& source);
    // Marks every recipient new, so that the next save stores it again.
    void MarkAllNew();
    // The summary lines of the three kinds with their switches, e-mail first.
    void Describe(QStringList& lines, bool email, bool page, bool sms) const;

private:
    std::unique_ptr<TEmailList> m_email;
    std::unique_ptr<TPageList> m_page;
    std::unique_ptr<TSMSList> m_sms;
};

} // namespace tarvex
