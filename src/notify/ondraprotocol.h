#pragma once
// The gateway's wire codec: frames (header, separators, compact dates), the request table, and
// every payload the client builds and parses. Stateless apart from where it takes message ids
// and the protocol version; the system object owns the one instance, any thread may use it.
//
// Every received frame is validated before a field is read: a damaged frame raises
// EVelTcpConnection and never yields a half-read record.

#include "notify/ondraremotemsg.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace tarvex {

class TOndraProtocol4 {
public:
    using TIdSource = std::function<int()>;
    using TVersionSource = std::function<int()>;

    // Builders take a fresh id and the current version from these.
    TOndraProtocol4(TIdSource nextId, TVersionSource version);

    static QString RequestName(int index);
    // Upper-cased and trimmed; a name not in the table is 0 (TCP_ERROR).
    static int RequestKindOf(const QString& name);

    // A new record, or EVelTcpConnection "Ondra protocol error", CR LF and the reason.
    std::unique_ptr<TOndraRemoteMsg> ParseFrame(const QByteArray& frame,
                                                const QString& accountIp) const;
    // The header, 0x02 and the payload; only 0x02 and the payload for a version other than
    // 17 or 18.
    static QByteArray BuildFrame(const TOndraRemoteMsg& msg);

    // Twelve upper-case hex digits: year (3), month, day, hour, minute, second.
    static QByteArray CompactDate(TDateTime value);
    // Zeros and characters up to blank stand for now; raises EVelTcpConnection otherwise
    // when the field is not a valid date.
    static TDateTime ParseCompactDate(const QByteArray& field);

    // Splits received text: a field that begins with a double quote runs to its closing quote
    // (a doubled quote stands for one); a separator at the very end adds an empty field.
    static QStringList SplitDelimited(const QString& text, QChar separator);
    // The field as the delimited rule reads it back: quoted only when it must be.
    static QString QuoteField(const QString& field, QChar separator);

    // Fills ResultText, Address, MessageKind, MessageText and Extra of a MSG_SEND or
    // SEND_ESCLT reply from its payload. False, with the reason, when the payload does not
    // hold the result's fields (its message then cannot be told from it).
    static bool ParseResult(TOndraRemoteMsg& msg, QString* why = nullptr);

    // The server reads message items without quoting, so characters that would shift its
    // fields are replaced: in the text every control character but CR, LF and tab becomes a
    // blank; in the address and subject every control character becomes a blank, the
    // separator "," becomes ";" and a double quote becomes an apostrophe.
    static QString CleanItemText(const QString& text);
    static QString CleanItemField(const QString& field);
    // "text 0x03 id,carrier,address,4,120,subject,address" with the replacements above.
    static QString MessageItem(const TOndraMsgItem& item);

    // Records ready to write (RawFrame set).
    std::unique_ptr<TOndraRemoteMsg> BuildConnect(int command, const QString& account,
                                                  const QString& localAddress,
                                                  const QString& text) const;
    std::unique_ptr<TOndraRemoteMsg> BuildLogin(const QString& account, const QString& password,
                                                int mode, const QString& localAddress) const;
    std::unique_ptr<TOndraRemoteMsg> BuildLoadCarriers(const QString& account,
                                                       const QString& localAddress) const;
    std::unique_ptr<TOndraRemoteMsg> BuildMessages(const QString& account,
                                                   const QString& localAddress, int version,
                                                   std::vector<TOndraMsgItem> items) const;

    int Version() const { return m_version ? m_version() : 18; }
    int NextId() const { return m_nextId ? m_nextId() : 0; }

private:
    std::unique_ptr<TOndraRemoteMsg> NewRecord(int request, int command, const QString& account,
                                               const QString& localAddress) const;

    TIdSource m_nextId;
    TVersionSource m_version;
};

} // namespace tarvex
