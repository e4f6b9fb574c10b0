#include "notify/smtpclient.h"

#include "notify/emailqueuemsg.h"
#include "notify/emailsettings.h"
#include "notify/smtpmessage.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <curl/curl.h>
#include <memory>

namespace tarvex {

namespace {

struct TSlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using TSlist = std::unique_ptr<curl_slist, TSlistDeleter>;

struct TMimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
using TMime = std::unique_ptr<curl_mime, TMimeDeleter>;

void Append(TSlist& list, const QByteArray& line)
{
    curl_slist* grown = curl_slist_append(list.get(), line.constData());
    if (grown) {
        (void)list.release();
        list.reset(grown);
    }
}

// What the transfer reads: the whole plain message from memory.
struct TUpload {
    QByteArray Data;
    qsizetype Sent = 0;
};

size_t ReadUpload(char* buffer, size_t size, size_t count, void* user)
{
    auto* upload = static_cast<TUpload*>(user);
    const size_t room = size * count;
    const size_t left = size_t(upload->Data.size() - upload->Sent);
    const size_t chunk = std::min(room, left);
    std::memcpy(buffer, upload->Data.constData() + upload->Sent, chunk);
    upload->Sent += qsizetype(chunk);
    return chunk;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

// Keeps the server's last refusal (a 4xx or 5xx reply) for the failure text. Only what the
// server sent is looked at: what we send carries the credentials.
int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    if (type != CURLINFO_HEADER_IN || size < 3 || (data[0] != '4' && data[0] != '5'))
        return 0;
    *static_cast<QString*>(user) =
        TSmtpMessage::OneLine(QString::fromUtf8(data, qsizetype(std::min<size_t>(size, 300))));
    return 0;
}

bool UsesTls(const TEmailQueueMsg& email)
{
    return email.SslAvailable && email.SMTPSecurity != esNone;
}

// Without the TLS libraries only the plain log-in exists, whatever is stored.
int EffectiveAuthType(const TEmailQueueMsg& email)
{
    return email.SslAvailable ? int(email.AuthType) : int(eaNormalPassword);
}

bool LogsIn(const TEmailQueueMsg& email)
{
    return EffectiveAuthType(email) != eaNone && !email.UserName.isEmpty();
}

QByteArray ServerUrl(const TEmailQueueMsg& email)
{
    const bool implicitTls = UsesTls(email) && email.SSLType == etOnConnection;
    QString host = email.Host.trimmed();
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']'); // an IPv6 address
    return QStringLiteral("%1://%2:%3")
        .arg(implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"), host)
        .arg(email.Port)
        .toUtf8();
}

} // namespace

TSmtpClient::TSmtpClient(const std::atomic<bool>& stop) : m_stop(stop), m_curl(curl_easy_init()) {}

TSmtpClient::~TSmtpClient()
{
    if (m_curl)
        curl_easy_cleanup(m_curl);
}

QString TSmtpClient::SecurityRefusal(const TEmailQueueMsg& email)
{
    // CRAM-MD5 proves the password without sending it; PLAIN and LOGIN send it as it is.
    if (!LogsIn(email) || UsesTls(email) || EffectiveAuthType(email) == eaEncryptedPassword ||
        email.LoginWithoutTls)
        return QString();
    return QStringLiteral(
        "The SMTP password would go over a connection without TLS. Choose a connection "
        "security, or allow a login without TLS in the email settings");
}

TSmtpAttempt TSmtpClient::Send(const TEmailQueueMsg& email, const TSmtpMessage& message, bool fresh)
{
    TSmtpAttempt attempt;
    if (!m_curl) {
        attempt.Error = QStringLiteral("The SMTP client could not be created");
        return attempt;
    }
    CURL* curl = m_curl;
    curl_easy_reset(curl); // keeps the open connections

    char errors[CURL_ERROR_SIZE] = {};
    QString lastRefusal;
    const QByteArray url = ServerUrl(email);
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(std::max(email.ConnectTimeout, 1000)));
    // A server that stops answering must not hold the queue for good.
    const long replySeconds = std::max(1L, long(email.ReplyTimeout / 1000));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, replySeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, replySeconds);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &m_stop);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, OnDebug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &lastRefusal);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L); // feeds OnDebug only
    if (fresh)
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);

    const QByteArray caFile = QFileInfo(email.CaFile).absoluteFilePath().toLocal8Bit();
    if (UsesTls(email)) {
        curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!email.CaFile.isEmpty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData()); // system CAs stay
        if (email.SSLType == etOnRequest)
            curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    }
    const QByteArray user = email.UserName.toUtf8();
    const QByteArray password = email.Password.toUtf8();
    if (LogsIn(email)) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS,
                         EffectiveAuthType(email) == eaNormalPassword ? "AUTH=PLAIN;AUTH=LOGIN"
                                                                      : "AUTH=CRAM-MD5");
    }

    const QByteArray from = "<" + message.FromAddress() + ">";
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    TSlist recipients;
    for (const QByteArray& address : message.RecipientAddresses())
        Append(recipients, "<" + address + ">");
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.get());

    TSlist headers;
    TMime mime;
    TUpload upload;
    const QByteArray body = message.BodyText();
    QList<QByteArray> paths;
    if (message.IsMultipart()) {
        for (const QByteArray& header : message.Headers())
            Append(headers, header);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
        mime.reset(curl_mime_init(curl));
        curl_mimepart* text = curl_mime_addpart(mime.get());
        curl_mime_data(text, body.constData(), size_t(body.size()));
        curl_mime_type(text, "text/plain; charset=utf-8");
        curl_mime_encoder(text, "quoted-printable");
        for (const QString& path : message.ExistingAttachments()) {
            paths << QFile::encodeName(path);
            curl_mimepart* file = curl_mime_addpart(mime.get());
            curl_mime_filedata(file, paths.last().constData());
            curl_mime_type(file, "application/octet-stream");
            curl_mime_encoder(file, "base64");
        }
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime.get());
    } else {
        upload.Data = message.PlainMessage();
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
        curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(upload.Data.size()));
    }

    const CURLcode code = curl_easy_perform(curl);
    long connects = 0;
    curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects);
    attempt.Reused = connects == 0;
    attempt.Success = code == CURLE_OK;
    attempt.Aborted = code == CURLE_ABORTED_BY_CALLBACK;
    if (!attempt.Success) {
        attempt.Error = QString::fromUtf8(*errors ? errors : curl_easy_strerror(code)).trimmed();
        if (!lastRefusal.isEmpty() && !attempt.Error.contains(lastRefusal))
            attempt.Error += QStringLiteral(" (server: %1)").arg(lastRefusal);
    }
    // Nothing of this e-mail stays in the handle for the next one.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, nullptr);
    curl_easy_setopt(curl, CURLOPT_PASSWORD, "");
    return attempt;
}

} // namespace tarvex
