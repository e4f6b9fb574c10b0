#pragma once
// One request or reply of the paging gateway, as the codec builds and parses it, and the
// message items that a MSG_SEND request carries.

#include "core/datetime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace tarvex {

// Indexes of the request table.
enum TOndraRequest {
    orTcpError = 0,
    orConnect = 1,
    orLogin = 2,
    orLoad = 3,
    orObjNew = 4,
    orObjSave = 5,
    orObjDel = 6,
    orQueryRun = 7,
    orAccChng = 8,
    orMsgSend = 9,
    orSendEsclt = 10,
};

// Frame separators.
inline constexpr char kOndraDateSep = 0x1F;
inline constexpr char kOndraClientSep = 0x1D;
inline constexpr char kOndraHeaderSep = 0x02;
inline constexpr char kOndraTextSep = 0x03;
inline constexpr char kOndraRecordSep = 0x1E;

// A frame travels behind a signed 16-bit length: it must stay below this size.
inline constexpr int kOndraMaxFrame = 32767;

// One message to send: kind 1 page, 2 SMS, 3 e-mail (the kind is not on the wire; it tells
// which result event a failure before sending goes to).
struct TOndraMsgItem {
    int Id = 0;
    int CarrierId = 0;
    int Kind = 0;
    QString Address;
    QString Subject;
    QString Text;
};

struct TOndraRemoteMsg {
    // A record read from the wire: every field is filled from the frame.
    TOndraRemoteMsg() = default;
    // A new record, sent now.
    TOndraRemoteMsg(int id, QString accountId, QString accountIp)
        : Id(id), DateSent(VelNow()), AccountId(std::move(accountId)),
          AccountIP(std::move(accountIp))
    {
    }

    int Id = 0;
    int Priority = 4;
    int Age = 120;
    int Command = 0;
    TDateTime DateSent = 0;
    TDateTime DateReceived = 0;
    QString AccountId;
    QString AccountIP;
    int RequestKind = orTcpError;
    QString RequestName = QStringLiteral("TCP_ERROR");
    QString Payload;
    // Filled from a message result.
    QString ResultText;
    QString MessageText;
    QString Address;
    QString Extra;
    int MessageKind = 0;
    QByteArray RawFrame;
    char Separator = ',';
    int Version = 0;
    // The messages a MSG_SEND request carries, so that a request that is never written can
    // still report each of them as failed.
    std::vector<TOndraMsgItem> Items;

    // Sets the kind and its name from the request table.
    void SetRequestKind(int kind);
};

} // namespace tarvex
