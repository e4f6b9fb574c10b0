/*
 * Reads and writes the gateway client's settings in the "OndraServer" section, and turns
 * notifications and message results into Qt events for a hidden receiver that routes them to log
 * entries and callbacks on the user-interface thread. PostEvent and PostResult reach the receiver
 * only through the atomic m_receiverPtr, and drop the event once it is null. SendToGateway checks
 * the link, the kind's switch and its carrier id, then either holds the item until the log-in is
 * accepted (up to QueueRecords items) or passes it to SendMessages. After "Login Accepted",
 * ReleaseHeld sends the held items; EndSession fails them instead. Each result goes to the handler
 * registered for its id, is dropped if that id was abandoned, and otherwise goes to the page, SMS
 * or e-mail result callback.
 */
#include "notify/ondraserver.h"

#include "core/exceptions.h"
#include "core/messageboxes.h"
#include "filtering/alarm.h"
#include "filtering/occurrence.h"
#include "intake/events.h"
#include "intake/message.h"
#include "logs/ondralog.h"
#include "notify/carriers.h"
#include "notify/formatstring.h"
#include "notify/ondraprotocol.h"
#include "notify/outmsg.h"
#include "store/dataaccess.h"
#include "store/folders.h"
#include "store/settinglimits.h"
#include "users/credentials.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <dlfcn.h>
#include <stdexcept>

namespace tarvex {

namespace {

const QString kSection = QStringLiteral("OndraServer");
const QString kCrLf = QStringLiteral("\r\n");
const QString kDefaultSubject = QStringLiteral("Marlo Message");
const QString kCryptLibrary = QStringLiteral("libOndraCrypt.so");

enum TSettingsClass { scNone, scPage, scSms, scEmail };

// Groups carrier types for the settings: 2 and 5 are SMS, 3 is e-mail, and 0, 1, 4, 6, 7 and 8 are
// page. Any other type is scNone, so the getters return their defaults and the setters do nothing.
TSettingsClass ClassOf(int carrierType)
{
    switch (carrierType) {
    case 2:
    case 5:
        return scSms;
    case 3:
        return scEmail;
    case 0:
    case 1:
    case 4:
    case 6:
    case 7:
    case 8:
        return scPage;
    default:
        return scNone;
    }
}

// Log caption for a connection code. Code 1 and any unlisted code give an empty caption, which
// makes OnConnectionEvent stop after updating m_connected, with no log entry and no callback.
QString ConnectionCaption(int code)
{
    switch (code) {
    case 0:
        return QStringLiteral("Requesting Connection");
    case 2:
        return QStringLiteral("Connected");
    case 3:
    case 4:
        return QStringLiteral("Connection Failed");
    case 5:
        return QStringLiteral("Connection Accepted");
    case 6:
        return QStringLiteral("Connection Excess");
    case 7:
        return QStringLiteral("Server Disconnects");
    case 8:
        return QStringLiteral("User Disconnects");
    case 9:
        return QStringLiteral("Administrator Disconnects");
    case 10:
        return QStringLiteral("Connection Lost");
    case 11:
        return QStringLiteral("Not Connected");
    case 12:
        return QStringLiteral("Ondra Client Ready");
    case 13:
        return QStringLiteral("Timeout Disconnects");
    default:
        return QString();
    }
}

// Log caption for a login code. Code 5 and any unlisted code give an empty caption, so
// OnLoginEvent ignores them entirely.
QString LoginCaption(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("Login Request");
    case 2:
        return QStringLiteral("Login Accepted");
    case 3:
        return QStringLiteral("Login Error");
    case 4:
        return QStringLiteral("Account Disabled");
    case 6:
        return QStringLiteral("Duplicate Login Error");
    case 7:
        return QStringLiteral("Change password request");
    case 8:
        return QStringLiteral("Change password success");
    case 9:
        return QStringLiteral("Change password error");
    default:
        return QString();
    }
}

using TEncodeSize = int (*)(const char*);
using TEncode = int (*)(const char*, char*);

} // namespace

// The client's hidden receiver on the user-interface thread.
class TOndraReceiver : public QObject {
public:
    explicit TOndraReceiver(TOndraServer4& client) : m_client(client) {}

protected:
    // Takes only the two gateway event types and returns true for them, so Qt treats them as
    // handled; every other event goes to the base class.
    bool event(QEvent* event) override
    {
        TCreditedEvent::Receive(); // before the event, its type included, is read
        if (event->type() == WM_ONDRA_EVENT || event->type() == WM_ONDRA_RESULT) {
            m_client.Dispatch(event);
            return true;
        }
        return QObject::event(event);
    }

private:
    TOndraServer4& m_client;
};

TOndraEvent::TOndraEvent(std::unique_ptr<TTcpInfo> info, bool success)
    : QEvent(WM_ONDRA_EVENT), Info(std::move(info)), Success(success)
{
}
TOndraEvent::~TOndraEvent() = default;

TOndraResultEvent::TOndraResultEvent(std::unique_ptr<TOndraRemoteMsg> msg)
    : QEvent(WM_ONDRA_RESULT), Msg(std::move(msg))
{
}
TOndraResultEvent::~TOndraResultEvent() = default;

// Name used in failure texts. Any kind but 1, 2 or 3 gives an empty name, so the prefix then reads
// "Sending  message".
QString OndraKindName(int kind)
{
    switch (kind) {
    case 1:
        return QStringLiteral("Page");
    case 2:
        return QStringLiteral("SMS");
    case 3:
        return QStringLiteral("Email");
    default:
        return QString();
    }
}

QString OndraAddressNoun(int kind)
{
    switch (kind) {
    case 1:
        return QStringLiteral("pager id");
    case 2:
        return QStringLiteral("mobile number");
    case 3:
        return QStringLiteral("email address");
    default:
        return QStringLiteral("unknown");
    }
}

// Maps a message kind to a carrier type that ClassOf places in the same group: 1 gives 0 (page), 2
// gives 2 (SMS), 3 gives 3 (e-mail). The -1 for other kinds makes IsKindEnabled false.
int OndraKindCarrierType(int kind)
{
    switch (kind) {
    case 1:
        return 0;
    case 2:
        return 2;
    case 3:
        return 3;
    default:
        return -1;
    }
}

// The receiver exists before its pointer is published, so a post made right after construction
// finds a live object; the settings are read last.
TOndraServer4::TOndraServer4(TOndraProtocol4& protocol, TOndraLog& log)
    : m_protocol(protocol), m_log(log)
{
    m_receiver = std::make_unique<TOndraReceiver>(*this);
    m_receiverPtr.store(m_receiver.get());
    LoadSettings();
}

// The pointer is cleared before the receiver is destroyed, so a later PostEvent or PostResult
// loads null and returns without posting.
TOndraServer4::~TOndraServer4()
{
    // The transport has ended its threads by now; events still queued die with the receiver.
    m_receiverPtr.store(nullptr);
    m_receiver.reset();
}

// Each value falls back to its default when the key is absent. Port and the two buffer values are
// read through their setting limits rather than a plain key.
void TOndraServer4::LoadSettings()
{
    TOndraSettings& s = m_settings;
    const auto integer = [](const char* key, int def) {
        return TDataAccess::ReadInteger(kSection, QString::fromLatin1(key), def);
    };
    const auto boolean = [](const char* key, bool def) {
        return TDataAccess::ReadBool(kSection, QString::fromLatin1(key), def);
    };
    const auto text = [](const char* key, const QString& def) {
        return TDataAccess::ReadString(kSection, QString::fromLatin1(key), def);
    };
    s.PageCarrierId = integer("PageCarrierId", 0);
    s.SmsCarrierId = integer("SmsCarrierId", 0);
    s.EmailCarrierId = integer("EmailCarrierId", 0);
    s.PageEnabled = boolean("PageEnabled", false);
    s.SmsEnabled = boolean("SmsEnabled", false);
    s.EmailEnabled = boolean("EmailEnabled", false);
    s.PagerTestNo = text("PagerTestNo", QStringLiteral("0"));
    s.SmsTestNo = text("SmsTestNo", QStringLiteral("0"));
    // The default here is the field's own current value, not a literal.
    s.EmailTestAddress = text("EmailTestAddress", s.EmailTestAddress);
    s.PageType = integer("PageType", 0);
    s.SmsType = integer("SmsType", 2);
    const auto limited = [](const TSettingLimit& limit, int def) {
        return TDataAccess::ReadInteger(kSection, limit, def);
    };
    s.Port = limited(SettingLimits::OndraPort, 6022);
    s.IPAddress = text("IPAddress", QStringLiteral("127.0.0.1"));
    s.OndraAccount = text("OndraAccount", QStringLiteral("Marlo"));
    try {
        // No stored password is a normal state (a fresh home folder), not a damaged one.
        s.OndraPassword = DecryptText(text("OndraPassword", QString()));
    } catch (const std::invalid_argument& e) {
        // The reason never carries the value.
        s.OndraPassword.clear();
        m_log.AddEntry(QStringLiteral("Settings Error"),
                       QStringLiteral("The stored gateway password cannot be read: %1")
                           .arg(QString::fromUtf8(e.what())),
                       QString());
    }
    s.BufferSize = limited(SettingLimits::OndraBufferSize, 1000);
    s.BufferTimeout = limited(SettingLimits::OndraBufferTimeout, 2000);
    s.EncodePassword = boolean("EncodePassword", true);
}

void TOndraServer4::WriteKey(const QString& key, const QString& value)
{
    TDataAccess::WriteString(kSection, key, value);
}

// An optional CryptPath setting (empty by default) is combined with the library's file name.
QString TOndraServer4::CryptLibraryPath()
{
    return LibraryPath(TDataAccess::ReadString(kSection, QStringLiteral("CryptPath"), QString()),
                       kCryptLibrary);
}

// Packs the notification into a TTcpInfo owned by the event. Qt's event queue takes ownership of
// the posted event. With no receiver, the info is never built and the carrier list passed in is
// destroyed.
void TOndraServer4::PostEvent(const QString& accountId, const QString& text, int code, int id,
                              bool success, int kind, const QString& extra,
                              std::unique_ptr<TOndraCarriers> carriers, int version)
{
    QObject* receiver = m_receiverPtr.load();
    if (!receiver)
        return;
    auto info = std::make_unique<TTcpInfo>();
    info->Kind = kind;
    info->Text = text;
    info->Extra = extra;
    info->AccountId = accountId;
    info->Code = code;
    info->Id = id;
    info->Carriers = std::move(carriers);
    info->Version = version;
    auto* event = new TOndraEvent(std::move(info), success);
    TCreditedEvent::Publish(); // after the event is made: the receiver reads it too
    QCoreApplication::postEvent(receiver, event);
}

// A null record or a missing receiver drops the result silently.
void TOndraServer4::PostResult(std::unique_ptr<TOndraRemoteMsg> msg)
{
    QObject* receiver = m_receiverPtr.load();
    if (!receiver || !msg)
        return;
    auto* event = new TOndraResultEvent(std::move(msg));
    TCreditedEvent::Publish(); // after the event is made: the receiver reads it too
    QCoreApplication::postEvent(receiver, event);
}

// Posts one failed result per item instead of calling back directly, so each failure reaches
// OnMessageResult in the same way as a gateway reply. Because the record's id is the item's id, a
// handler registered for that id receives it. An empty list posts nothing.
void TOndraServer4::FailItems(const std::vector<TOndraMsgItem>& items, const QString& reason)
{
    for (const TOndraMsgItem& item : items) {
        auto msg = std::make_unique<TOndraRemoteMsg>(item.Id, QString(), QString());
        msg->SetRequestKind(orMsgSend);
        msg->Command = 0; // anything but 1, 10 and 12 is a failure
        msg->MessageKind = item.Kind;
        msg->Address = item.Address;
        msg->MessageText = item.Text;
        msg->ResultText = reason;
        PostResult(std::move(msg));
    }
}

// Delivers the receiver's queued events now, on the calling thread, through Qt's sendPostedEvents.
void TOndraServer4::ProcessPosted()
{
    if (m_receiver)
        QCoreApplication::sendPostedEvents(m_receiver.get());
}

// A result event reports its version first and then the result. A notification reports its version
// and is then routed by its kind; unknown kinds are ignored.
void TOndraServer4::Dispatch(QEvent* event)
{
    if (event->type() == WM_ONDRA_RESULT) {
        auto* result = static_cast<TOndraResultEvent*>(event);
        // A version of 0 means the record carried none, so OnVersion is not called.
        if (result->Msg && result->Msg->Version != 0 && OnVersion)
            OnVersion(result->Msg->Version);
        if (result->Msg)
            OnMessageResult(*result->Msg);
        return;
    }
    auto* posted = static_cast<TOndraEvent*>(event);
    if (!posted->Info)
        return;
    TTcpInfo& info = *posted->Info;
    if (info.Version != 0 && OnVersion)
        OnVersion(info.Version);
    switch (info.Kind) {
    case tikTcpError:
        m_log.AddEntry(QStringLiteral("TCP Error"), info.Text, info.Extra);
        if (OnTcpError)
            OnTcpError(info.Code, info.Text);
        break;
    case tikConnection:
        OnConnectionEvent(info, posted->Success);
        break;
    case tikLogin:
        OnLoginEvent(info, posted->Success);
        break;
    case tikCarriers:
        OnCarriersEvent(info, posted->Success);
        break;
    default:
        break;
    }
}

// m_connected is updated for every code, including codes without a caption. It is true only when
// the notification succeeded and the link is still open at this moment.
void TOndraServer4::OnConnectionEvent(const TTcpInfo& info, bool success)
{
    m_connected.store(success && IsLinkOpen());
    const QString caption = ConnectionCaption(info.Code);
    if (caption.isEmpty())
        return;
    m_log.AddEntry(caption, info.Text, info.Extra);
    const auto call = [this, &info](const QString& text) {
        if (OnConnection)
            OnConnection(info.Code, text);
    };
    const auto result = [this](bool ok, const QString& text) {
        if (OnConnectResult)
            OnConnectResult(ok, text);
    };
    // Codes 7, 9 and 13 clear m_logoutOnDisconnect, and 4, 7, 9 and 13 set m_forceClose, before
    // Disconnect runs. Code 7 calls OnConnection before disconnecting, while 9 and 13 call it
    // after. Only codes 2, 3, 4 and 6 also report OnConnectResult.
    switch (info.Code) {
    case 2:
        call(info.Text);
        result(success, info.Text);
        break;
    case 3: {
        // %1 is CR LF and %2 is the reported text, so each reason stands on its own line.
        const QString text =
            QStringLiteral("Cannot find Ondra Server%1- The server is not installed on the "
                           "machine%1- The server is not registered on the machine%1%1Reported "
                           "error: %1%2")
                .arg(kCrLf, info.Text);
        call(text);
        result(success, text);
        break;
    }
    case 4: {
        const QString text =
            QStringLiteral("Cannot find Ondra Server on %1%2- Check the server IP address and "
                           "port number%2- Check whether the server is running%2- Check your "
                           "network connection%2%2Reported error: %2%3")
                .arg(HostAndPort(), kCrLf, info.Text);
        m_forceClose.store(true);
        Disconnect();
        call(text);
        result(success, text);
        break;
    }
    case 6:
        Disconnect();
        call(info.Text);
        result(success, info.Text);
        break;
    case 7:
        call(info.Text);
        m_logoutOnDisconnect.store(false);
        m_forceClose.store(true);
        Disconnect();
        break;
    case 9:
    case 13:
        m_logoutOnDisconnect.store(false);
        m_forceClose.store(true);
        Disconnect();
        call(info.Text);
        break;
    case 10:
        call(info.Text + kCrLf + info.Extra);
        Disconnect();
        break;
    default: // 0, 5, 8, 11, 12
        call(info.Text);
        break;
    }
}

// Only codes that have a caption are logged or acted on. Codes 3, 4 and 6 close the link and
// report a failed connection after OnLoginFailure has been called.
void TOndraServer4::OnLoginEvent(const TTcpInfo& info, bool success)
{
    const QString caption = LoginCaption(info.Code);
    if (caption.isEmpty())
        return;
    m_log.AddEntry(caption, info.Text, info.Extra);
    switch (info.Code) {
    case 1:
        if (OnLoginRequest)
            OnLoginRequest(info.Code, info.Text);
        break;
    case 2:
        // Set before the held items are released and before OnLoginResult, so a SendToGateway made
        // from the callback sends at once instead of holding.
        m_loggedIn = true;
        ReleaseHeld();
        if (OnLoginResult)
            OnLoginResult(info.Code, info.Text, info.AccountId);
        break;
    case 8:
    case 9:
        if (OnLoginResult)
            OnLoginResult(info.Code, info.Text, info.AccountId);
        break;
    case 3:
    case 4:
    case 6:
        if (OnLoginFailure)
            OnLoginFailure(info.Code, info.Text);
        m_forceClose.store(true);
        Disconnect();
        if (OnConnectResult)
            OnConnectResult(false, info.Text);
        break;
    default:
        break;
    }
}

// OnCarriers is called whether or not a list came with the event or a target is set.
void TOndraServer4::OnCarriersEvent(TTcpInfo& info, bool success)
{
    // The reader built a list of its own; it replaces the one in use only here.
    if (info.Carriers && m_carrierTarget)
        m_carrierTarget->Assign(std::move(*info.Carriers));
    if (OnCarriers)
        OnCarriers(success, info.Text);
}

void TOndraServer4::OnMessageResult(const TOndraRemoteMsg& msg)
{
    // Commands 1, 10 and 12 count as success; FailItems uses 0 so its records always read as
    // failures.
    const bool success = msg.Command == 1 || msg.Command == 10 || msg.Command == 12;
    m_log.AddEntry(success ? QStringLiteral("Message Sent Success")
                           : QStringLiteral("Message Sent Failed"),
                   msg.MessageText, msg.ResultText);
    // For example: Message to 5551234 failed. (CR LF) Message: "text" (CR LF) Reported result:
    // "reason", with the message text trimmed.
    const QString text =
        QStringLiteral("Message to %1 %2.%3Message: \"%4\"%3Reported result: \"%5\"")
            .arg(msg.Address,
                 success ? QStringLiteral("sent successfully") : QStringLiteral("failed"), kCrLf,
                 msg.MessageText.trimmed(), msg.ResultText);
    // A result belongs to the message of its id: a caller waiting for it gets it, and a
    // result that arrives after its caller gave up reaches nobody else.
    if (const auto handler = m_resultHandlers.constFind(msg.Id);
        handler != m_resultHandlers.cend()) {
        // Copied before removal because remove destroys the stored callable, and the call may
        // register new handlers in the same map.
        const TSuccessText call = handler.value();
        m_resultHandlers.remove(msg.Id);
        call(success, text);
        return;
    }
    // An abandoned id is dropped once and then forgotten, so a second result with the same id
    // would reach the kind's callback.
    if (m_abandoned.remove(msg.Id))
        return;
    CallResult(msg.MessageKind, success, text);
}

// A kind other than 1, 2 or 3, or an unset callback, leaves the result unreported.
void TOndraServer4::CallResult(int kind, bool success, const QString& text)
{
    const TSuccessText* event = kind == 1   ? &OnPageResult
                                : kind == 2 ? &OnSmsResult
                                : kind == 3 ? &OnEmailResult
                                            : nullptr;
    if (event && *event)
        (*event)(success, text);
}

// Marks only ids that still have a handler. An id with no handler keeps going to the kind's
// callback.
void TOndraServer4::AbandonResult(int id)
{
    if (m_resultHandlers.remove(id))
        m_abandoned.insert(id);
}

// Carrier types outside every group count as disabled.
bool TOndraServer4::IsEnabled(int carrierType) const
{
    switch (ClassOf(carrierType)) {
    case scPage:
        return m_settings.PageEnabled;
    case scSms:
        return m_settings.SmsEnabled;
    case scEmail:
        return m_settings.EmailEnabled;
    default:
        return false;
    }
}

// -1 for a type outside every group.
int TOndraServer4::GetCarrierId(int carrierType) const
{
    switch (ClassOf(carrierType)) {
    case scPage:
        return m_settings.PageCarrierId;
    case scSms:
        return m_settings.SmsCarrierId;
    case scEmail:
        return m_settings.EmailCarrierId;
    default:
        return -1;
    }
}

// "0" for a type outside every group, matching the defaults that LoadSettings gives the page and
// SMS numbers.
QString TOndraServer4::GetTestAddress(int carrierType) const
{
    switch (ClassOf(carrierType)) {
    case scPage:
        return m_settings.PagerTestNo;
    case scSms:
        return m_settings.SmsTestNo;
    case scEmail:
        return m_settings.EmailTestAddress;
    default:
        return QStringLiteral("0");
    }
}

// The store is written only when the value changes. A null field covers scNone, so the key's final
// "EmailEnabled" fallback is reached only for e-mail.
void TOndraServer4::SetEnabled(int carrierType, bool value)
{
    const TSettingsClass c = ClassOf(carrierType);
    bool* field = c == scPage    ? &m_settings.PageEnabled
                  : c == scSms   ? &m_settings.SmsEnabled
                  : c == scEmail ? &m_settings.EmailEnabled
                                 : nullptr;
    if (!field || *field == value)
        return;
    *field = value;
    const char* key = c == scPage ? "PageEnabled" : c == scSms ? "SmsEnabled" : "EmailEnabled";
    TDataAccess::WriteBool(kSection, QString::fromLatin1(key), value);
}

void TOndraServer4::SetCarrierId(int carrierType, int id)
{
    const TSettingsClass c = ClassOf(carrierType);
    int* field = c == scPage    ? &m_settings.PageCarrierId
                 : c == scSms   ? &m_settings.SmsCarrierId
                 : c == scEmail ? &m_settings.EmailCarrierId
                                : nullptr;
    if (!field || *field == id)
        return;
    *field = id;
    const char* key = c == scPage  ? "PageCarrierId"
                      : c == scSms ? "SmsCarrierId"
                                   : "EmailCarrierId";
    TDataAccess::WriteInteger(kSection, QString::fromLatin1(key), id);
}

void TOndraServer4::SetTestAddress(int carrierType, const QString& address)
{
    const TSettingsClass c = ClassOf(carrierType);
    QString* field = c == scPage    ? &m_settings.PagerTestNo
                     : c == scSms   ? &m_settings.SmsTestNo
                     : c == scEmail ? &m_settings.EmailTestAddress
                                    : nullptr;
    if (!field || *field == address)
        return;
    *field = address;
    const char* key = c == scPage ? "PagerTestNo" : c == scSms ? "SmsTestNo" : "EmailTestAddress";
    WriteKey(QString::fromLatin1(key), address);
}

// For example, kind 2 gives type 2, which is SMS, so SmsEnabled decides.
bool TOndraServer4::IsKindEnabled(int kind) const
{
    const int type = OndraKindCarrierType(kind);
    return type >= 0 && IsEnabled(type);
}

// An unknown kind gives -1, which SendToGateway rejects through its carrier id check of "<= 0".
int TOndraServer4::KindCarrierId(int kind) const
{
    switch (kind) {
    case 1:
        return m_settings.PageCarrierId;
    case 2:
        return m_settings.SmsCarrierId;
    case 3:
        return m_settings.EmailCarrierId;
    default:
        return -1;
    }
}

bool TOndraServer4::AnyEnabled() const
{
    return m_settings.PageEnabled || m_settings.SmsEnabled || m_settings.EmailEnabled;
}

void TOndraServer4::SetEncodePassword(bool value)
{
    if (value == m_settings.EncodePassword)
        return;
    m_settings.EncodePassword = value;
    TDataAccess::WriteBool(kSection, QStringLiteral("EncodePassword"), value);
}

void TOndraServer4::SetOndraAccount(const QString& value)
{
    if (value == m_settings.OndraAccount)
        return;
    m_settings.OndraAccount = value;
    WriteKey(QStringLiteral("OndraAccount"), value);
}

// The comparison ignores case, so an address that differs only in case is neither taken nor
// stored.
void TOndraServer4::SetIPAddress(const QString& value)
{
    if (value.compare(m_settings.IPAddress, Qt::CaseInsensitive) == 0)
        return;
    m_settings.IPAddress = value;
    WriteKey(QStringLiteral("IPAddress"), value);
}

// The plain password stays in memory and only its encrypted form is written.
void TOndraServer4::SetOndraPassword(const QString& plain)
{
    if (plain == m_settings.OndraPassword)
        return;
    m_settings.OndraPassword = plain;
    WriteKey(QStringLiteral("OndraPassword"), EncryptText(plain));
}

void TOndraServer4::SetPort(int value)
{
    if (value == m_settings.Port)
        return;
    m_settings.Port = value;
    TDataAccess::WriteInteger(kSection, QStringLiteral("Port"), value);
}

void TOndraServer4::SetPageType(int value)
{
    if (value == m_settings.PageType)
        return;
    m_settings.PageType = value;
    TDataAccess::WriteInteger(kSection, QStringLiteral("PageType"), value);
}

void TOndraServer4::SetSmsType(int value)
{
    if (value == m_settings.SmsType)
        return;
    m_settings.SmsType = value;
    TDataAccess::WriteInteger(kSection, QStringLiteral("SmsType"), value);
}

QString TOndraServer4::HostAndPort() const
{
    return QStringLiteral("%1:%2").arg(m_settings.IPAddress).arg(m_settings.Port);
}

// The account is recorded before anything can fail, and stays recorded even if this throws.
// Without EncodePassword the password passes unchanged. Otherwise the library is opened on each
// call and asked first for the encoded size and then for the encoded text. Every failure raises
// EVelNoFile and closes the library.
QString TOndraServer4::PrepareLogin(const QString& account, const QString& password)
{
    m_accountInUse = account;
    if (!m_settings.EncodePassword)
        return password;
    const QString path = CryptLibraryPath();
    void* library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw EVelNoFile(
            QStringLiteral("Encoding password error. Cannot find \"%1\" file").arg(kCryptLibrary));
    const auto size = reinterpret_cast<TEncodeSize>(dlsym(library, "EncodeKVSizeA"));
    const auto encode = reinterpret_cast<TEncode>(dlsym(library, "EncodeKVA"));
    if (!size || !encode) {
        dlclose(library);
        // Never the plain password in place of the encoded one.
        throw EVelNoFile(
            QStringLiteral("Encoding password error. \"%1\" has no \"%2\" routine")
                .arg(kCryptLibrary, QLatin1String(size ? "EncodeKVA" : "EncodeKVSizeA")));
    }
    const QByteArray plain = password.toUtf8();
    const int length = size(plain.constData());
    // Rejecting a negative or very large length keeps the buffer allocation bounded.
    if (length < 0 || length > 65536) {
        dlclose(library);
        throw EVelNoFile(QStringLiteral("Encoding password error. \"%1\" gave an invalid length")
                             .arg(kCryptLibrary));
    }
    // One byte more than the encoded length, zeroed, so the text always ends.
    QByteArray buffer(length + 1, '\0');
    encode(plain.constData(), buffer.data());
    dlclose(library);
    // Reading from a char pointer stops at the first zero byte, which the extra zeroed byte
    // guarantees.
    return QString::fromUtf8(buffer.constData());
}

// A BufferSize of zero or less falls back to 1000 held items.
int TOndraServer4::QueueRecords() const
{
    return m_settings.BufferSize > 0 ? m_settings.BufferSize : 1000;
}

void TOndraServer4::ReleaseHeld()
{
    // m_held is emptied before sending so it stays empty while SendMessages runs; clear() makes
    // the moved-from vector's state definite.
    std::vector<TOndraMsgItem> held = std::move(m_held);
    m_held.clear();
    // One record each: together they could pass the frame's size limit.
    for (TOndraMsgItem& item : held) {
        std::vector<TOndraMsgItem> one;
        one.push_back(std::move(item));
        SendMessages(std::move(one));
    }
}

// Each held item is reported failed through FailItems, so its registered handler or kind callback
// hears about it once the posted result is dispatched.
void TOndraServer4::EndSession()
{
    m_loggedIn = false;
    std::vector<TOndraMsgItem> held = std::move(m_held);
    m_held.clear();
    FailItems(held, QStringLiteral("Not sent: the log-in to Ondra Server did not succeed; %1 is "
                                   "not connected to Ondra Server.")
                        .arg(QString::fromLatin1(AppTitle)));
}

// Logs and reports the failure at once, unlike FailItems, which posts. A given handler replaces
// the kind's callback.
void TOndraServer4::ReportFailure(int kind, const QString& text, const QString& reason,
                                  const TSuccessText& handler)
{
    m_log.AddEntry(QStringLiteral("Send Message Failed"), reason,
                   QStringLiteral("Message: \"%1\"").arg(text));
    if (handler)
        handler(false, reason);
    else
        CallResult(kind, false, reason);
}

// Returns the message id, or 0 when the message is refused. The checks run in this order: link,
// kind switch, carrier id, then room in the hold queue. While the link is open and the log-in is
// pending, a message passes the connection check and is held.
int TOndraServer4::SendToGateway(const QString& address, const QString& text, int kind,
                                 const QString& subject, TSuccessText handler)
{
    const QString kindName = OndraKindName(kind);
    const QString prefix =
        QStringLiteral("Sending %1 message to \"%2\" failed.").arg(kindName, address);
    // From the connection to "Login accepted" messages wait for the log-in.
    const bool loggingIn = !m_loggedIn && IsLinkOpen();
    if (!Connected() && !loggingIn) {
        ReportFailure(kind, text,
                      QStringLiteral("%1%2%3 is not connected to Ondra Server.")
                          .arg(prefix, kCrLf, QString::fromLatin1(AppTitle)),
                      handler);
        return 0;
    }
    if (!IsKindEnabled(kind)) {
        ReportFailure(kind, text,
                      QStringLiteral("%1%2%3 messaging is disabled for the whole application")
                          .arg(prefix, kCrLf, kindName),
                      handler);
        return 0;
    }
    const int carrierId = KindCarrierId(kind);
    if (carrierId <= 0) {
        ReportFailure(kind, text,
                      QStringLiteral("%1%2\"%3\" is not a valid carrier id.")
                          .arg(prefix, kCrLf)
                          .arg(carrierId),
                      handler);
        return 0;
    }
    TOndraMsgItem item;
    // The id is taken before the queue check, so a message refused for lack of room still uses up
    // an id.
    item.Id = m_protocol.NextId();
    item.CarrierId = carrierId;
    item.Kind = kind;
    item.Address = address;
    item.Subject = subject;
    item.Text = text;
    const int id = item.Id;
    // With the default 1000, the 1001st message waiting for the log-in is refused.
    if (!m_loggedIn && int(m_held.size()) >= QueueRecords()) {
        ReportFailure(kind, text,
                      QStringLiteral("%1%2%3 messages already wait for the log-in to Ondra "
                                     "Server.")
                          .arg(prefix, kCrLf)
                          .arg(m_held.size()),
                      handler);
        return 0;
    }
    // Registered before holding, so a later result or an EndSession failure for this id reaches
    // the handler.
    if (handler)
        m_resultHandlers.insert(id, std::move(handler));
    if (!m_loggedIn) {
        m_held.push_back(std::move(item));
        return id;
    }
    std::vector<TOndraMsgItem> items;
    items.push_back(std::move(item));
    SendMessages(std::move(items));
    return id;
}

// Expand fills the definition's lines, and each line is joined with CR LF after it. Only e-mail
// gets an expanded subject; other kinds get the default subject. The returned id is discarded and
// no handler is given, so results go to the kind's callback.
void TOndraServer4::SendDefinition(TOutMsg& definition, const TTagSource& tags,
                                   const QString& format, const QString& subjectFormat)
{
    Expand(format, tags, definition.Lines);
    QString text;
    for (const QString& line : definition.Lines)
        text += line + kCrLf;
    const QString subject =
        definition.Kind() == omkEmail ? ExpandToText(subjectFormat, tags) : kDefaultSubject;
    SendToGateway(definition.Address(), text, definition.Kind(), subject);
}

// Kinds other than 1, 2 and 3 give null, which makes the callers return.
static const TOutMsgList* KindList(int kind, const TOutMsgList* page, const TOutMsgList* sms,
                                   const TOutMsgList* email)
{
    return kind == 1 ? page : kind == 2 ? sms : kind == 3 ? email : nullptr;
}

// For each definition, the occurrence branch and the filter branch are checked on their own, so
// one definition can be sent twice for one message.
void TOndraServer4::SendMessageHit(const TVelMessage& message, int kind)
{
    const TOutMsgList* list =
        KindList(kind, message.PageList(), message.SMSList(), message.EmailList());
    if (!list)
        return;
    const TOccurrence& monitor = message.OccurrenceSettings();
    const bool switchOn = kind == 1   ? monitor.PageEnabled()
                          : kind == 2 ? monitor.SmsEnabled()
                                      : monitor.EmailEnabled();
    const TMessageTags tags(message);
    for (int i = 0; i < list->Count(); ++i) {
        TOutMsg& definition = *list->Item(i);
        if (message.OccurrenceHit && switchOn && definition.OccurrenceHitOn()) {
            // A unique message takes the occurrence settings' format and e-mail subject instead of
            // the definition's own.
            if (monitor.UseUniqueMsg())
                SendDefinition(definition, tags, monitor.FormatStr(), monitor.EmailSubject());
            else
                SendDefinition(definition, tags, definition.FormatStr(), definition.Subject());
        }
        if (definition.FilterHitOn())
            SendDefinition(definition, tags, definition.FormatStr(), definition.Subject());
    }
}

// Every definition in the kind's list is sent with its own format and subject; no switch is
// consulted here.
void TOndraServer4::SendAlarm(const TVelAlarm& alarm, int kind)
{
    const TOutMsgList* list =
        KindList(kind, &alarm.PageList(), &alarm.SMSList(), &alarm.EmailList());
    if (!list)
        return;
    const TAlarmTags tags(alarm);
    for (int i = 0; i < list->Count(); ++i) {
        TOutMsg& definition = *list->Item(i);
        SendDefinition(definition, tags, definition.FormatStr(), definition.Subject());
    }
}

} // namespace tarvex
