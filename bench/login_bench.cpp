// One log-in check against a salted password digest at the default work factor: the wait a
// user has at the log-in dialog, and the cost of each guess for anyone trying passwords.

#include "figures.h"
#include "store/dataaccess.h"
#include "store/folders.h"
#include "users/login.h"
#include "users/passwordhash.h"
#include "users/user.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace tarvex;

void PasswordCheck(benchmark::State& state)
{
    const QString path = AppFolder(QStringLiteral("Database")) + QStringLiteral("login.db");
    QFile::remove(path);
    QString error;
    if (!TDataAccess::CreateDatabase(path, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        std::abort();
    }
    TDataAccess data(path);
    TPasswordHash::SetIterations(TPasswordHash::kDefaultIterations);
    TVelUsers users(&data);
    users.Load({});
    TVelUser* admin = users.FindUser(QStringLiteral("Admin"));
    admin->SetPassword(QStringLiteral("Bench-Password-1"), QStringLiteral("Bench-Password-1"));
    admin->Save();
    TVelLogin login(users);

    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const TLoginResult result =
            login.CheckLogin(QStringLiteral("Admin"), QStringLiteral("Bench-Password-1"));
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (result != TLoginResult::Accepted)
            state.SkipWithError("the log-in was refused");
        state.SetIterationTime(ms / 1000.0);
        tarvex::bench::ReportFigure("password_check_ms", ms, "ms", true);
    }
}

BENCHMARK(PasswordCheck)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
