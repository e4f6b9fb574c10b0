#pragma once
// The gateway server's carriers (paging terminals, SMS services, e-mail ...): one carrier, the
// list the system object owns, and the choice of a default carrier for a message type. The
// list is filled from the server's LOAD reply or from the carriers file, and read on the
// user-interface thread only (the gateway's reader builds a new list and hands it over).

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace tarvex {

// "Unknown", "TAP Modem", ... "IP Paging" for -1 ... 8; "Unknown" for any other type.
QString CarrierTypeName(int type);

class TOndraCarrier {
public:
    // Raises EVelIncompleteObject for an id of 0 or less.
    explicit TOndraCarrier(int id);

    // One record of the server's text: fields split at the separator by the delimited rule.
    // Raises EVelNoObject for an empty record, EVelIncompleteObject for a bad id or fewer than
    // eight fields.
    static std::unique_ptr<TOndraCarrier> FromServerText(const QString& record, QChar separator);

    int carrierId;
    QString carrierName;
    int msgLength = 0;
    int carrierType = -1;
    QString carrierTypeStr;
    int addressType = 0;
    QString addressTypeStr;
    QStringList carrierInfo;
};

class TOndraCarriers {
public:
    // Empties the list, then adds one carrier per record (records separated by 0x1E). A bad
    // record raises its error; the carriers read before it stay.
    void LoadFromServerText(const QString& text, QChar separator);

    void Add(std::unique_ptr<TOndraCarrier> carrier);
    void Clear() { m_items.clear(); }
    int Count() const { return int(m_items.size()); }
    // Null for an index out of range.
    TOndraCarrier* GetItem(int index) const;
    TOndraCarrier* FindById(int id) const;
    // The first carrier of the type.
    TOndraCarrier* FindByType(int type) const;
    // Mode 0 the names, 1 the ids, 2 "id - name".
    QStringList FillList(int mode) const;
    // Takes over the other list's carriers.
    void Assign(TOndraCarriers&& other) { m_items = std::move(other.m_items); }

    // The carriers file in the settings folder; errors go to the settings check log only.
    void SaveToFile();
    void LoadFromFile();
    static QString DefaultFilePath();

    // The carrier of that id when it has the type, else the first carrier of the type, with
    // a note saying what was chosen and why; null when none fits.
    TOndraCarrier* ValidateCarrier(int id, int type, QString& note) const;

private:
    std::vector<std::unique_ptr<TOndraCarrier>> m_items;
};

} // namespace tarvex
