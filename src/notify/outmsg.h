#pragma once
// Outgoing message definitions: one recipient (pager id, mobile number or e-mail address)
// with its format strings, and the lists of them that filters, alarms and reports own.

#include "core/object.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace tarvex {

enum TOutMsgKind { omkUnknown = 0, omkPage = 1, omkSMS = 2, omkEmail = 3 };
enum TOwnerKind { okChannel = 0, okFilter = 1, okUser = 2, okGrid = 3, okProtocol = 4,
                  okAlarm = 5, okReport = 6, okEmail = 7 };

// "Channel", "Filter", "User", "Grid", "Protocol", "Alarm", "Report", "Email".
QString OwnerKindName(int ownerKind);
// "Pager", "Mobile", "Email", or "Unknown".
QString OutMsgTypeName(int kind);

class TOutMsg : public TVelObject {
public:
    // Raises EVelIncompleteObject for an owner id <= 0 or an empty address.
    TOutMsg(int kind, int ownerId, const QString& address);

    int Kind() const { return m_kind; }
    int OwnerId() const { return Id(); }
    const QString& Address() const { return Name(); }
    int OwnerKind() const { return m_ownerKind; }
    void SetOwnerKind(int ownerKind) { m_ownerKind = ownerKind; }
    const QString& DisplayName() const { return m_displayName; }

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
    void SetFormatStr(const QString& text);
    void SetSubject(const QString& text);

    // The working buffer: the expanded message, filled by the senders just before sending.
    QStringList Lines;

    void Insert() override;
    void Update() override;
    void Delete() override;
    void Load() override;
    void CopyFrom(const TVelObject& source) override;
    bool Equals(const TOutMsg& other) const;

private:
    int m_kind;
    int m_ownerKind = 0;
    QString m_displayName;
    bool m_filterHitOn = true;
    bool m_occurrenceHitOn = false;
    QString m_formatStr;
    QString m_subject;
};

class TOutMsgList : public TVelObjectList {
public:
    TOutMsgList(int kind, int ownerId, int ownerKind);

    int Kind() const { return m_kind; }
    int OwnerId() const { return m_ownerId; }
    int OwnerKind() const { return m_ownerKind; }
    TOutMsg* Item(int index) const { return ItemAs<TOutMsg>(index); }

    bool Exists(const TVelObject& object) const override;
    QString DuplicateText(const TVelObject& object) const override;

    // Creates a definition of the list's kind for the address and adds it.
    TOutMsg* AddNew(const QString& address);
    // Replaces the content by copies of the source's definitions (no database access).
    void CopyFrom(const TOutMsgList& source);
    bool DeleteByAddress(const QString& address, bool confirm);
    // The addresses joined with ", ", or "None".
    QString GetAddressesText() const;
    bool Equals(const TOutMsgList& other) const;

private:
    int m_kind;
    int m_ownerId;
    int m_ownerKind;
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

} // namespace tarvex
