// E-mails per second delivered to a local aiosmtpd on a plain connection, and the time a filter
// hit with three e-mail recipients costs the calling thread (while the server hangs, with room
// in the queue and with the queue full).

#include "figures.h"
#include "intake/message.h"
#include "notify/email.h"
#include "notify/outmsg.h"
#include "support/smtpserver.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using namespace tarvex;

// Writes the e-mail settings through Save(); both benchmarks call this before they construct any
// TVelEmail, so the settings are in place for every sender they build.
void StoreSettings(int port, int bufferSize)
{
    TEmailSettings s;
    s.SmtpHost = QStringLiteral("127.0.0.1");
    s.Port = port;
    s.SenderAddress = QStringLiteral("tarvex@bench.example");
    s.EmailEnabled = true;
    s.SendDelay = 0;
    // Each caller sizes the buffer: 1,001 in the delivery run, and 2 or 6,002 in the enqueue run.
    s.BufferSize = bufferSize;
    s.TimeoutInterval = 10000;
    s.Save();
}

void EmailDelivered(benchmark::State& state)
{
    constexpr int kEmails = 1000;
    test::TSmtpTestServer server;
    // One more than kEmails, so the whole batch of 1,000 can be queued at once.
    StoreSettings(server.Port(), kEmails + 1);
    for (auto _ : state) {
        // A new sender each iteration, so each iteration starts with an empty queue.
        TVelEmail sender(true);
        // The clock starts after the sender is built, so it covers only queuing and delivery until
        // WaitUntilDone returns.
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kEmails; ++i)
            sender.QueueEmail(sender.GetAddress(1), QStringLiteral("ops@bench.example"), -1, {},
                              {QStringLiteral("Capcode 1234567"), QStringLiteral("FIRE %1").arg(i)},
                              QStringLiteral("Hit %1").arg(i));
        // Waits up to 300,000 ms; on a timeout the iteration is flagged, but its time is still
        // recorded and reported.
        if (!sender.WaitUntilDone(300000))
            state.SkipWithError("the e-mails did not all come back");
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        // For example, 1,000 e-mails in 0.5 s gives 2,000 emails/s; the higher figure of the two
        // iterations is kept.
        tarvex::bench::ReportFigure("email_delivered_per_s", kEmails / seconds, "emails/s");
    }
}

// A hit as the channel thread hands it over: three e-mail recipients with their texts.
std::unique_ptr<TVelMessage> Hit()
{
    auto hit =
        std::make_unique<TVelMessage>(2, 1234567, 1, 1200, QStringLiteral("Pocsag"),
                                      QStringLiteral("Id"), QStringLiteral("FIRE at gate 3"));
    hit->Filtered = true;
    hit->FilterName = QStringLiteral("Fire words");
    hit->SetEmail(true);
    TEmailList recipients(1, okFilter);
    for (const char* address : {"a@bench.example", "b@bench.example", "c@bench.example"}) {
        TOutMsg* recipient = recipients.AddNew(QString::fromLatin1(address));
        recipient->SetSubject(QStringLiteral("<Filter Name> on channel <Channel No>"));
        recipient->SetFormatStr(QStringLiteral("Capcode <Capcode>:\r\n<Message Text>"));
    }
    hit->SetEmailList(&recipients);
    return hit;
}

void EmailEnqueue(benchmark::State& state)
{
    const bool full = state.range(0) != 0;
    constexpr int kHits = 2000;
    test::TSilentPort hanging; // the first e-mail hangs in the thread, the rest stay queued
    // A full queue gets a buffer of 2; otherwise 3 × 2,000 + 2 = 6,002, room for three recipients
    // on every timed hit plus two more.
    StoreSettings(hanging.Port(), full ? 2 : 3 * kHits + 2);
    const std::unique_ptr<TVelMessage> hit = Hit();
    for (auto _ : state) {
        TVelEmail sender(true);
        // Three hits go in before the clock starts, so in the full case the small buffer is
        // already full when timing begins.
        if (full) {
            for (int i = 0; i < 3; ++i)
                sender.EmailMessageHit(*hit);
        }
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kHits; ++i)
            sender.EmailMessageHit(*hit);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        // Microseconds per hit, lower being better; for example, 2,000 hits in 4 ms gives 2 us.
        tarvex::bench::ReportFigure(full ? "email_enqueue_full_us" : "email_enqueue_us",
                                    seconds * 1e6 / kHits, "us", true);
    }
}

BENCHMARK(EmailDelivered)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(EmailEnqueue)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace
