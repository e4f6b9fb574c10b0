// The integrations: pages per second published at QoS 1 to a local mosquitto (acknowledged by
// the broker), the cost of one page to the receiving path (the enqueue), and hits per second
// posted to a local HTTP server.

#include "figures.h"
#include "intake/message.h"
#include "notify/mqttpublisher.h"
#include "notify/webhooksender.h"
#include "support/mqttbroker.h"
#include "support/webhookserver.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>

namespace {

using namespace tarvex;
using Clock = std::chrono::steady_clock;

// Callers pass the whole page count as the queue size, so no page has to wait for room.
TMqttSettings MqttSettings(int port, int queueSize)
{
    TMqttSettings settings;
    settings.Enabled = true;
    settings.Host = QStringLiteral("127.0.0.1");
    settings.Port = port;
    settings.Station = QStringLiteral("bench");
    settings.QueueSize = queueSize;
    return settings;
}

// The channel cycles from 1 to 4, and the capcode and text carry the number, so every page is
// distinct.
std::unique_ptr<TVelMessage> Page(int number)
{
    auto page = std::make_unique<TVelMessage>(
        1 + number % 4, 1000000 + number, 1, 1200, QStringLiteral("Pocsag"), QStringLiteral("Id"),
        QStringLiteral("ALARM %1 structure fire, Main Street 12, units 3 and 7").arg(number));
    page->TimeReceived = VelNow();
    return page;
}

// Waits (polling: this is a measurement, not a test) until the count is reached.
template <typename TCount> bool WaitUntil(TCount count, qint64 target, int timeoutMs)
{
    // Polls the callable every 1 ms and returns false once the deadline passes without reaching
    // the target.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (count() < target) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void MqttPages(benchmark::State& state)
{
    constexpr int kPages = 20000;
    test::TMqttTestBroker broker;
    broker.Start();
    std::vector<std::unique_ptr<TVelMessage>> pages;
    for (int i = 0; i < kPages; ++i)
        pages.push_back(Page(i));
    for (auto _ : state) {
        TMqttPublisher publisher(MqttSettings(broker.Port(), kPages));
        publisher.Start();
        // Connected is converted to 0 or 1, so it meets a target of 1.
        if (!WaitUntil([&] { return qint64(publisher.Connected()); }, 1, 20000))
            state.SkipWithError("no connection to the broker");
        // The clock starts only after the connection, so connecting is not counted.
        const auto start = Clock::now();
        for (const auto& page : pages)
            publisher.Publish(*page);
        // Covers only the Publish calls; the total below also includes waiting for every
        // acknowledgement.
        const double enqueueSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!WaitUntil([&] { return publisher.Acknowledged(); }, kPages, 120000))
            state.SkipWithError("the broker did not acknowledge every page");
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        tarvex::bench::ReportFigure("mqtt_pages_per_s", kPages / seconds, "pages/s");
        // Microseconds per page spent in Publish, lower being better; 20,000 pages in 0.1 s gives
        // 5 us.
        tarvex::bench::ReportFigure("mqtt_enqueue_us", enqueueSeconds * 1e6 / kPages, "us", true);
    }
}

void WebhookPosts(benchmark::State& state)
{
    constexpr int kHits = 2000;
    test::TWebhookTestServer server(QString(), true);
    std::vector<std::unique_ptr<TVelMessage>> hits;
    for (int i = 0; i < kHits; ++i) {
        hits.push_back(Page(i));
        hits.back()->Filtered = true;
        hits.back()->FilterName = QStringLiteral("Fire");
    }
    TWebhookSettings settings;
    settings.Enabled = true;
    settings.Url = server.Url();
    settings.Secret = QStringLiteral("bench-secret");
    settings.Station = QStringLiteral("bench");
    // Room for every hit at once.
    settings.QueueSize = kHits;
    for (auto _ : state) {
        // A new sender each iteration, started before the clock.
        TWebhookSender sender(settings);
        sender.Start();
        const auto start = Clock::now();
        for (const auto& hit : hits)
            sender.Post(*hit);
        // The time runs from the first Post until all 2,000 hits are delivered, or up to 120 s.
        if (!WaitUntil([&] { return sender.Delivered(); }, kHits, 120000))
            state.SkipWithError("the server did not receive every hit");
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        tarvex::bench::ReportFigure("webhook_posts_per_s", kHits / seconds, "posts/s");
    }
}

} // namespace

// Both benchmarks report the time they measure through SetIterationTime.
BENCHMARK(MqttPages)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(WebhookPosts)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
