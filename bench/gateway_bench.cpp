// The paging gateway: the codec alone (MSG_SEND frames built, their results parsed), and
// messages sent through the client to the simulated server over loopback until each result
// arrived on the user-interface thread, with at most 10,000 in flight.

#include "figures.h"
#include "logs/ondralog.h"
#include "notify/carriers.h"
#include "notify/ondraprotocol.h"
#include "notify/ondratcp.h"
#include "notify/xmlcarrier.h"
#include "store/dataaccess.h"
#include "store/folders.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace tarvex;
using TClock = std::chrono::steady_clock;

void GatewayCodec(benchmark::State& state)
{
    int nextId = 0;
    // Ids come from a counter starting at 1; the second callback always returns 18, the same value
    // set on reply.Version.
    TOndraProtocol4 codec([&nextId] { return ++nextId; }, [] { return 18; });
    TOndraMsgItem item;
    item.CarrierId = 1;
    item.Kind = 1;
    item.Address = QStringLiteral("1234567");
    item.Subject = QStringLiteral("Marlo Message");
    item.Text = QStringLiteral("Ch 1: FIRE ALARM - 12 HIGH STREET - ENGINE 3 RESPOND\r\n");
    // The reply is built once, and its frame once, so each loop pass parses the same bytes.
    TOndraRemoteMsg reply(42, QStringLiteral("Marlo"), QString());
    reply.Version = 18;
    reply.Command = 1;
    reply.SetRequestKind(orMsgSend);
    // After the status text, the payload repeats the item's address, kind, text and subject.
    reply.Payload = QStringLiteral("Message delivered\x03"
                                   "1234567,1,\"Ch 1: FIRE ALARM - 12 HIGH "
                                   "STREET - ENGINE 3 RESPOND\",Marlo Message");
    const QByteArray replyFrame = TOndraProtocol4::BuildFrame(reply);
    constexpr int kMessages = 100000;
    for (auto _ : state) {
        const auto start = TClock::now();
        for (int i = 0; i < kMessages; ++i) {
            // A distinct id for each message, 1 to 100,000.
            item.Id = i + 1;
            auto sent = codec.BuildMessages(QStringLiteral("Marlo"), QStringLiteral("10.0.0.1"), 18,
                                            {item});
            // Keeps the built frame from being optimised away, as with MessageKind below.
            benchmark::DoNotOptimize(sent->RawFrame.data());
            auto result = codec.ParseFrame(replyFrame, QString());
            TOndraProtocol4::ParseResult(*result);
            benchmark::DoNotOptimize(result->MessageKind);
        }
        const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
        // Registered with UseManualTime, so this value, not the benchmark's own clock, is the
        // iteration time.
        state.SetIterationTime(seconds);
        // Two frames per message: the request built and its result parsed.
        tarvex::bench::ReportFigure("gateway_codec_frames_per_s", 2 * kMessages / seconds,
                                    "frames/s");
    }
}

BENCHMARK(GatewayCodec)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The carriers file read at start: a list of 1,000 carriers with control characters in their
// texts, and a file nested 200,000 deep, which is refused at the depth bound, not read.
void CarriersFile(benchmark::State& state)
{
    constexpr int kCarriers = 1000;
    // The folders must exist before SaveToFile writes the carriers file.
    CreateFolders();
    TOndraCarriers carriers;
    for (int i = 1; i <= kCarriers; ++i) {
        auto carrier = std::make_unique<TOndraCarrier>(i);
        carrier->carrierName = QStringLiteral("Carrier\x07%1").arg(i);
        carrier->carrierType = i % 9;
        carrier->carrierTypeStr = CarrierTypeName(i % 9);
        carrier->addressTypeStr = QStringLiteral("Pager Id");
        carrier->carrierInfo = QStringList{QStringLiteral("Terminal %1").arg(i), "\x1B[1m"};
        carriers.Add(std::move(carrier));
    }
    // Written once; every iteration loads this same file.
    carriers.SaveToFile();
    const QString deepPath = AppFolder(QStringLiteral("Settings")) + QStringLiteral("deep.mcr");
    {
        QFile deep(deepPath);
        deep.open(QIODevice::WriteOnly);
        // 10 + 3 × 200,000 + 4 × 200,000 + 11 = 1,400,021 bytes.
        deep.write(QByteArray("<carriers>") + QByteArray("<a>").repeated(200000) +
                   QByteArray("</a>").repeated(200000) + "</carriers>");
    }
    for (auto _ : state) {
        auto start = TClock::now();
        TOndraCarriers loaded;
        loaded.LoadFromFile();
        const double loadMs =
            std::chrono::duration<double, std::milli>(TClock::now() - start).count();
        start = TClock::now();
        TOndraCarriers none;
        // Expected to leave none empty; this is checked after both timings.
        TXmlCarrier(deepPath).Load(none);
        const double deepMs =
            std::chrono::duration<double, std::milli>(TClock::now() - start).count();
        // Both parts are summed and converted from milliseconds to seconds.
        state.SetIterationTime((loadMs + deepMs) / 1000);
        if (loaded.Count() != kCarriers || none.Count() != 0)
            state.SkipWithError("carriers file not read as expected");
        tarvex::bench::ReportFigure("carriers_file_1000_load_ms", loadMs, "ms", true);
        tarvex::bench::ReportFigure("carriers_file_depth_200000_refused_ms", deepMs, "ms", true);
    }
    // Only the deep file is removed; the carriers file stays in the settings folder.
    QFile::remove(deepPath);
}

BENCHMARK(CarriersFile)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// With the gateway log on, every result also writes a log entry (and the log's settings):
// the second figure shows what that costs.
void GatewayRoundTrips(benchmark::State& state)
{
    const bool logged = state.range(0) != 0;
    // The simulator is looked for in ../bin next to the benchmark binary.
    const QString bin = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
    QProcess sim;
    sim.start(bin + QStringLiteral("/ondrasim"),
              {"--port", "0", "--quiet", "--account", "Marlo:bench"});
    QByteArray output;
    int port = 0;
    QDeadlineTimer ready(10000);
    while (port == 0 && !ready.hasExpired() && sim.waitForReadyRead(1000)) {
        output += sim.readAllStandardOutput();
        const qsizetype at = output.indexOf("READY ");
        const qsizetype end = output.indexOf('\n', at);
        if (at >= 0 && end > at)
            port = output.mid(at, end - at).split(':').last().toInt();
    }
    if (port == 0) {
        state.SkipWithError("ondrasim did not start");
        return;
    }
    const QString section = QStringLiteral("OndraServer");
    // These settings are written before any client is built in the loop; BufferSize is one more
    // than the 10,000 allowed in flight.
    TDataAccess::WriteInteger(section, "Port", port);
    TDataAccess::WriteBool(section, "PageEnabled", true);
    TDataAccess::WriteInteger(section, "PageCarrierId", 1);
    TDataAccess::WriteInteger(section, "BufferSize", 10001);
    TDataAccess::WriteString(section, "CryptPath", bin);

    constexpr int kInFlight = 10000;
    // The logged run sends far fewer messages, 2,000 against 30,000.
    const int kMessages = logged ? 2000 : 30000;
    int nextId = 0;
    TOndraProtocol4 codec([&nextId] { return ++nextId; }, [] { return 18; });
    TOndraLog log;
    log.SetLogEnabled(logged);
    for (auto _ : state) {
        TOndraServerTcp4 client(codec, log, QStringLiteral("127.0.0.1"));
        // Answers the server's login request with the account passed to ondrasim.
        client.OnLoginRequest = [&client](int, const QString&) {
            client.Login(QStringLiteral("Marlo"), QStringLiteral("127.0.0.1"),
                         QStringLiteral("bench"));
        };
        bool loggedIn = false;
        client.OnLoginResult = [&loggedIn](int code, const QString&, const QString&) {
            // Only result code 2 counts as logged in.
            loggedIn = code == 2;
        };
        client.Connect();
        QDeadlineTimer deadline(10000);
        // Events are pumped on this thread for up to 10 s, because connecting and logging in only
        // proceed through the event loop.
        while (!(loggedIn && client.Connected()) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (!loggedIn) {
            state.SkipWithError("no login");
            break;
        }
        std::vector<double> latencies;
        latencies.reserve(kMessages);
        int sent = 0;
        int failed = 0;
        const QString text = QStringLiteral("Ch 1: FIRE ALARM - 12 HIGH STREET - ENGINE 3 RESPOND");
        const auto start = TClock::now();
        while (int(latencies.size()) < kMessages) {
            // In flight means sent minus results received; sending stops at 10,000 in flight or
            // after every 200 sends.
            while (sent < kMessages && sent - int(latencies.size()) < kInFlight) {
                const auto at = TClock::now();
                client.SendToGateway(
                    QStringLiteral("1234567"), text, 1, QStringLiteral("Marlo Message"),
                    [&latencies, &failed, at](bool success, const QString&) {
                        latencies.push_back(
                            std::chrono::duration<double, std::milli>(TClock::now() - at).count());
                        failed += success ? 0 : 1;
                    });
                ++sent;
                if (sent % 200 == 0)
                    break; // let results in while sending
            }
            // Handles incoming results for at most 5 ms before sending more.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
        state.SetIterationTime(seconds);
        if (failed > 0)
            state.SkipWithError("messages failed");
        std::sort(latencies.begin(), latencies.end());
        // Index 0.99 × count into the sorted latencies, so 30,000 results give index 29,700.
        const double p99 = latencies[size_t(double(latencies.size()) * 0.99)];
        const std::string suffix = logged ? "_logged" : "";
        tarvex::bench::ReportFigure("gateway_round_trips" + suffix + "_per_s", kMessages / seconds,
                                    "messages/s");
        tarvex::bench::ReportFigure("gateway_result" + suffix + "_p99_ms", p99, "ms", true);
        // A new client connects and logs in on every iteration.
        client.Disconnect();
    }
    // The simulator runs across all iterations and is stopped only here.
    sim.kill();
    sim.waitForFinished(5000);
}

BENCHMARK(GatewayRoundTrips)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

} // namespace
