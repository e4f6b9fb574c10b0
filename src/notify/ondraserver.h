#pragma once
// The paging-gateway client: the gateway settings (section "OndraServer"), the connection
// flags, the events the transport raises (delivered on the user-interface thread through a
// hidden receiver object), the gateway log entries, and the sending of pages, SMS messages and
// gateway e-mails with the report of each result. The system object owns the one client; the
// transport (TOndraServerTcp4) derives from it.
//
// Threads: the transport's threads only post events (0x8177) and results (0x8179); every
// handler runs on the user-interface thread. The flags the threads read are atomic.

#include "notify/ondraremotemsg.h"

#include <QEvent>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace tarvex {

class TOndraCarriers;
class TOndraLog;
class TOndraProtocol4;
class TVelMessage;
class TVelAlarm;
class TOutMsg;
class TTagSource;

inline constexpr QEvent::Type WM_ONDRA_EVENT = static_cast<QEvent::Type>(0x8177);
inline constexpr QEvent::Type WM_ONDRA_RESULT = static_cast<QEvent::Type>(0x8179);

enum TTcpInfoKind { tikTcpError = 0, tikConnection = 1, tikLogin = 2, tikCarriers = 3 };

// What the transport learnt, posted to the client's receiver.
struct TTcpInfo {
    int Kind = tikTcpError;
    QString Text;
    QString Extra;
    QString AccountId;
    int Code = 0;
    int Id = 0;
    // The protocol version of the frame that caused the event (0 for local events).
    int Version = 0;
    // A carriers event hands over the list read from the server (the user-interface thread
    // takes it over; the reader never touches the list in use).
    std::unique_ptr<TOndraCarriers> Carriers;
};

class TOndraEvent : public QEvent {
public:
    TOndraEvent(std::unique_ptr<TTcpInfo> info, bool success);
    ~TOndraEvent() override;
    std::unique_ptr<TTcpInfo> Info;
    bool Success;
};

class TOndraResultEvent : public QEvent {
public:
    explicit TOndraResultEvent(std::unique_ptr<TOndraRemoteMsg> msg);
    ~TOndraResultEvent() override;
    std::unique_ptr<TOndraRemoteMsg> Msg;
};

// The client's own keys of section "OndraServer".
struct TOndraSettings {
    int PageCarrierId = 0;
    int SmsCarrierId = 0;
    int EmailCarrierId = 0;
    bool PageEnabled = false;
    bool SmsEnabled = false;
    bool EmailEnabled = false;
    QString PagerTestNo = QStringLiteral("0");
    QString SmsTestNo = QStringLiteral("0");
    QString EmailTestAddress = QStringLiteral("test@example.com");
    int PageType = 0;
    int SmsType = 2;
    int Port = 6022;
    QString IPAddress = QStringLiteral("127.0.0.1");
    QString OndraAccount = QStringLiteral("Marlo");
    QString OndraPassword; // plain, in memory only
    int BufferSize = 1000;
    int BufferTimeout = 2000;
    bool EncodePassword = true;
};

// "Page", "SMS", "Email"; empty for any other kind.
QString OndraKindName(int kind);
// "pager id", "mobile number", "email address"; "unknown" otherwise.
QString OndraAddressNoun(int kind);
// The carrier type of a message kind: 1 -> 0, 2 -> 2, 3 -> 3; -1 otherwise.
int OndraKindCarrierType(int kind);

class TOndraServer4 {
public:
    using TCodeText = std::function<void(int code, const QString& text)>;
    using TSuccessText = std::function<void(bool success, const QString& text)>;
    using TLoginResult = std::function<void(int code, const QString& text, const QString& account)>;
    using TCarriersEvent = std::function<void(bool success, const QString& text)>;

    // Reads the settings. The protocol and log are not owned and must outlive the client.
    TOndraServer4(TOndraProtocol4& protocol, TOndraLog& log);
    virtual ~TOndraServer4();
    TOndraServer4(const TOndraServer4&) = delete;
    TOndraServer4& operator=(const TOndraServer4&) = delete;

    // The transport's operations.
    virtual void SendMessages(std::vector<TOndraMsgItem> items) = 0;
    virtual void Login(const QString& account, const QString& localAddress,
                       const QString& password) = 0;
    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    virtual void SendClientReady() = 0;
    // The list that the next carriers event replaces (not owned).
    virtual void LoadCarriers(TOndraCarriers* carriers) = 0;
    // "Remote (TCP/IP)".
    virtual QString TransportName() const = 0;
    // Whether the transport holds a connection now; an event of a connection already closed
    // then cannot mark the client connected.
    virtual bool IsLinkOpen() const { return true; }

    // Callable from any thread; nothing is posted once the receiver is gone.
    void PostEvent(const QString& accountId, const QString& text, int code, int id, bool success,
                   int kind, const QString& extra,
                   std::unique_ptr<TOndraCarriers> carriers = nullptr, int version = 0);
    void PostResult(std::unique_ptr<TOndraRemoteMsg> msg);
    // Posts a failure result for each item (a message that was never written).
    void FailItems(const std::vector<TOndraMsgItem>& items, const QString& reason);
    // Handles everything posted so far (tests and the benchmark wait with it).
    void ProcessPosted();

    const TOndraSettings& Settings() const { return m_settings; }
    const QString& AccountInUse() const { return m_accountInUse; }
    bool Connected() const { return m_connected.load(); }
    bool LogoutOnDisconnect() const { return m_logoutOnDisconnect.load(); }
    void SetLogoutOnDisconnect(bool value) { m_logoutOnDisconnect.store(value); }
    bool ForceClose() const { return m_forceClose.load(); }
    void SetForceClose(bool value) { m_forceClose.store(value); }
    // Set by the system object while it waits for the carrier list.
    bool LoadingCarriers = false;

    // By carrier type: types 2 and 5 the SMS settings, 3 the e-mail settings, 0, 1, 4, 6, 7, 8
    // the page settings; any other type has none (false, -1, "0"; setters do nothing).
    bool IsEnabled(int carrierType) const;
    int GetCarrierId(int carrierType) const;
    QString GetTestAddress(int carrierType) const;
    void SetEnabled(int carrierType, bool value);
    void SetCarrierId(int carrierType, int id);
    void SetTestAddress(int carrierType, const QString& address);
    // By message kind.
    bool IsKindEnabled(int kind) const;
    int KindCarrierId(int kind) const;
    bool AnyEnabled() const;

    void SetEncodePassword(bool value);
    void SetOndraAccount(const QString& value);
    void SetIPAddress(const QString& value);
    void SetOndraPassword(const QString& plain);
    void SetPort(int value);
    void SetPageType(int value);
    void SetSmsType(int value);
    QString HostAndPort() const;

    // Where libOndraCrypt.so is looked for: the folder of the setting "CryptPath" of this
    // section, else the program's folder.
    static QString CryptLibraryPath();

    // One message. A failure before sending is reported at once. With a handler, this
    // message's result goes to it instead of the kind's result event. Returns the message id,
    // or 0 when nothing was sent.
    int SendToGateway(const QString& address, const QString& text, int kind, const QString& subject,
                      TSuccessText handler = nullptr);
    // The messages of a filter hit or an alarm for one kind, by the definitions of its list.
    void SendMessageHit(const TVelMessage& message, int kind);
    void SendAlarm(const TVelAlarm& alarm, int kind);
    // A handler given to SendToGateway that no longer waits: its late result is logged only.
    void AbandonResult(int id);

    TCodeText OnConnection;
    TSuccessText OnConnectResult;
    TCodeText OnLoginRequest;
    TLoginResult OnLoginResult;
    TCodeText OnLoginFailure;
    TCodeText OnTcpError;
    TCarriersEvent OnCarriers;
    // The protocol version of each frame received (the system keeps it in OndraProtocol).
    std::function<void(int version)> OnVersion;
    TSuccessText OnPageResult;
    TSuccessText OnSmsResult;
    TSuccessText OnEmailResult;

protected:
    // The password as the login carries it: encoded when EncodePassword is set (raises
    // EVelNoFile when the library or its routines are missing); remembers the account.
    QString PrepareLogin(const QString& account, const QString& password);
    TOndraProtocol4& Protocol() const { return m_protocol; }
    TOndraLog& Log() const { return m_log; }
    // The outgoing queue's settings.
    int BufferSize() const { return m_settings.BufferSize; }
    // Records the outgoing queue holds: BufferSize, or 1000 when it is 0 or less.
    int QueueRecords() const;
    // The connection has ended: the next one logs in again, and messages held for the
    // log-in fail. User-interface thread.
    void EndSession();
    int BufferTimeout() const { return m_settings.BufferTimeout; }

    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_logoutOnDisconnect{false};
    std::atomic<bool> m_forceClose{false};

private:
    friend class TOndraReceiver;
    void Dispatch(QEvent* event);
    void OnConnectionEvent(const TTcpInfo& info, bool success);
    void OnLoginEvent(const TTcpInfo& info, bool success);
    void OnCarriersEvent(TTcpInfo& info, bool success);
    void OnMessageResult(const TOndraRemoteMsg& msg);
    void ReportFailure(int kind, const QString& text, const QString& reason,
                       const TSuccessText& handler);
    void CallResult(int kind, bool success, const QString& text);
    // Sends the messages held for the log-in.
    void ReleaseHeld();
    void SendDefinition(TOutMsg& definition, const TTagSource& tags, const QString& format,
                        const QString& subjectFormat);
    void LoadSettings();
    void WriteKey(const QString& key, const QString& value);

    TOndraProtocol4& m_protocol;
    TOndraLog& m_log;
    TOndraSettings m_settings;
    QString m_accountInUse = QStringLiteral("Unknown");
    std::unique_ptr<QObject> m_receiver;
    std::atomic<QObject*> m_receiverPtr{nullptr};
    TOndraCarriers* m_carrierTarget = nullptr;
    QHash<int, TSuccessText> m_resultHandlers;
    QSet<int> m_abandoned;
    // Between the connection and the server's "Login accepted" messages wait here; both
    // user-interface thread only.
    bool m_loggedIn = false;
    std::vector<TOndraMsgItem> m_held;

protected:
    void SetCarrierTarget(TOndraCarriers* carriers) { m_carrierTarget = carriers; }
};

} // namespace tarvex
