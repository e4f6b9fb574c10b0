/*
 * Delivers filter hits by HTTP POST on the sender's own thread. Run takes records from the shared
 * queue, turns each into JSON and hands it to PostBody, retrying with a doubling pause until it
 * succeeds, reaches the try limit or the queue stops. PostBody reuses one libcurl handle for every
 * post of a run so the connection can stay open, and aborts through the progress callback once the
 * stop test says so. TestConnection uses the same PostBody on a handle of its own.
 */
#include "notify/webhooksender.h"

#include <QDebug>
#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace tarvex {

namespace {

// One POST over a handle kept between posts (the connection stays open); the outcome is
// success (a 2xx answer) and a text for the log.
struct TPostResult {
    bool Success = false;
    long Status = 0;
    QString Text;
};

// Only the status code matters; the answer body is accepted and thrown away rather than going to
// libcurl's default output.
size_t DiscardBody(char*, size_t size, size_t count, void*)
{
    return size * count;
}

using TStopped = std::function<bool()>;

// libcurl calls this during the transfer; a non-zero return makes curl_easy_perform end with an
// abort error, which PostBody reports as a failed post.
int OnProgress(void* stopped, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return (*static_cast<const TStopped*>(stopped))() ? 1 : 0;
}

TPostResult PostBody(CURL* curl, const TWebhookSettings& settings, const QByteArray& body,
                     const TStopped& stopped)
{
    const QByteArray url = settings.Url.toUtf8();
    char errors[CURL_ERROR_SIZE] = {};
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    // An empty "Expect:" keeps libcurl from asking for 100-continue and waiting for it before
    // larger bodies.
    headers = curl_slist_append(headers, "Expect:");
    if (!settings.Secret.isEmpty()) {
        const QByteArray signature =
            "X-Tarvex-Signature: " + WebhookSignature(body, settings.Secret);
        headers = curl_slist_append(headers, signature.constData());
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
    // No signals are used for time-outs, as the post runs on a worker thread; the time-out bounds
    // the whole post, the connect included.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(settings.TimeoutMs));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardBody);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &stopped);
    if (!settings.CaFile.isEmpty()) {
        // Besides the system's authorities, as the MQTT broker's are.
        curl_easy_setopt(curl, CURLOPT_CAINFO, settings.CaFile.toLocal8Bit().constData());
        curl_easy_setopt(curl, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    const CURLcode rc = curl_easy_perform(curl);
    // The list is freed after the transfer and the option cleared, so the kept handle holds no
    // pointer to it into the next post.
    curl_slist_free_all(headers);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    TPostResult result;
    if (rc != CURLE_OK) {
        // libcurl's detailed message when it wrote one, else the generic text of the code.
        result.Text = QString::fromUtf8(errors[0] ? errors : curl_easy_strerror(rc));
        return result;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.Status);
    // Any answer outside 200 to 299, a 3xx included, counts as a failure and is tried again; Text
    // keeps the status, e.g. "HTTP 503".
    result.Success = result.Status >= 200 && result.Status < 300;
    result.Text = QStringLiteral("HTTP %1").arg(result.Status);
    return result;
}

} // namespace

QByteArray WebhookSignature(const QByteArray& body, const QString& secret)
{
    const QByteArray key = secret.toUtf8();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.constData(), int(key.size()),
         reinterpret_cast<const unsigned char*>(body.constData()), size_t(body.size()), digest,
         &length);
    return "sha256=" + QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex();
}

TWebhookSender::TWebhookSender(const TWebhookSettings& settings)
    : TIntegrationSender(settings.QueueSize), m_settings(settings)
{
}

TWebhookSender::~TWebhookSender()
{
    Stop();
}

void TWebhookSender::Post(const TVelMessage& hit)
{
    m_queue.Put(TIntegrationRecord::FromMessage(hit));
}

void TWebhookSender::Run()
{
    CURL* curl = curl_easy_init();
    if (!curl) {
        Report(false, QStringLiteral("Webhook: libcurl could not be started"));
        return;
    }
    TIntegrationRecord record;
    bool lastFailed = false;
    while (!m_queue.Stopping()) {
        // The queue counts the drops; only a change since the last report is logged.
        if (m_queue.Dropped() != m_reportedDrops) {
            m_reportedDrops = m_queue.Dropped();
            Report(false, QStringLiteral("Webhook queue full (%1 hits): %2 oldest dropped so far")
                              .arg(m_settings.QueueSize)
                              .arg(m_reportedDrops));
        }
        // The half-second wait bounds how long a stop goes unnoticed while the queue is empty.
        if (!m_queue.Take(record, std::chrono::milliseconds(500)))
            continue;
        const QByteArray body = record.ToJson(m_settings.Station);
        int pauseMs = m_settings.FirstRetryMs;
        // The same record is retried before any later one is taken, which keeps order. Pauses
        // double up to the cap: with 1000 and 8000 ms they run 1000, 2000, 4000, 8000, 8000.
        for (int attempt = 1;; ++attempt) {
            const TPostResult result =
                PostBody(curl, m_settings, body, [this] { return m_queue.Stopping(); });
            if (result.Success) {
                ++m_delivered;
                // Every delivery would flood the log: say it after a failure, and the failures.
                if (lastFailed || attempt > 1)
                    Report(true, QStringLiteral("Webhook: hit delivered (%1)").arg(result.Text));
                lastFailed = false;
                break;
            }
            lastFailed = true;
            // A stop during or after a failed post keeps the record for TakeUndelivered instead of
            // counting it as given up.
            if (m_queue.Stopping()) {
                m_undelivered.push_back(std::move(record));
                break;
            }
            if (attempt >= m_settings.MaxAttempts) {
                ++m_givenUp;
                Report(false, QStringLiteral("Webhook: hit given up after %1 tries (%2)")
                                  .arg(attempt)
                                  .arg(result.Text));
                break;
            }
            Report(false, QStringLiteral("Webhook: post failed (%1), try %2 in %3 ms")
                              .arg(result.Text)
                              .arg(attempt + 1)
                              .arg(pauseMs));
            // True here means the stop came during the pause.
            if (m_queue.WaitForStop(std::chrono::milliseconds(pauseMs))) {
                m_undelivered.push_back(std::move(record));
                break;
            }
            pauseMs = std::min(pauseMs * 2, m_settings.MaxRetryMs);
        }
    }
    curl_easy_cleanup(curl);
}

std::deque<TIntegrationRecord> TWebhookSender::TakeUndelivered()
{
    // Leaves the deque empty, so a second call gets nothing.
    return std::exchange(m_undelivered, {});
}

QString TWebhookSender::TestConnection(const TWebhookSettings& settings,
                                       const std::atomic<bool>* cancel)
{
    CURL* curl = curl_easy_init();
    if (!curl)
        return QStringLiteral("libcurl could not be started");
    TIntegrationRecord test;
    // A record with only the time and a test text, sent as the same JSON a hit gets.
    test.Page.TimeReceived = VelNow();
    test.Page.MsgText = QStringLiteral("Tarvex webhook test");
    const TPostResult result = PostBody(curl, settings, test.ToJson(settings.Station),
                                        [cancel] { return cancel && cancel->load(); });
    curl_easy_cleanup(curl);
    return (result.Success ? QStringLiteral("Accepted: ") : QStringLiteral("Failed: ")) +
           result.Text;
}

} // namespace tarvex
