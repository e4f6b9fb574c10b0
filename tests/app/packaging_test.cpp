// What the Debian package installs, checked in the source tree with the tools that judge it:
// the service unit, the desktop entry and the AppStream metadata validate, and the version
// that the program prints is the one of the package and of the newest release notes.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kSource = QStringLiteral(TARVEX_SOURCE_DIR);
const QString kProgram = QStringLiteral(TARVEX_BINARY_DIR "/bin/tarvex");

struct TToolRun {
    int ExitCode = -1;
    QString Output; // standard output and error together
};

TToolRun RunTool(const QString& tool, const QStringList& arguments)
{
    TToolRun run;
    const QString path = QStandardPaths::findExecutable(tool);
    if (path.isEmpty()) {
        run.Output = tool + QStringLiteral(" is not installed (scripts/install-deps installs it)");
        return run;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(path, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        run.Output = tool + QStringLiteral(" did not finish");
        return run;
    }
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Output = QString::fromUtf8(process.readAll()).trimmed();
    return run;
}

QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(Packaging, TheServiceUnitVerifies)
{
    // The unit names the installed program; here the built one stands in for it.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QString unit = ReadText(kSource + "/debian/tarvex.service");
    ASSERT_TRUE(unit.contains("ExecStart=/usr/bin/tarvex --headless")) << unit.toStdString();
    unit.replace("/usr/bin/tarvex", kProgram);
    QFile copy(folder.filePath("tarvex.service"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(unit.toUtf8());
    copy.close();

    // A key systemd does not know is only a message, so the output must be empty too.
    const TToolRun run = RunTool("systemd-analyze", {"verify", "--man=no", copy.fileName()});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_EQ(run.Output, QString()) << run.Output.toStdString();

    for (const char* line :
         {"Type=notify", "User=tarvex", "Restart=on-failure", "ExecReload=/bin/kill -USR1 $MAINPID",
          "NoNewPrivileges=yes", "ProtectSystem=strict", "ReadWritePaths=/var/lib/tarvex",
          "ProtectHome=yes", "PrivateTmp=yes", "SupplementaryGroups=dialout audio plugdev"})
        EXPECT_TRUE(unit.contains(QLatin1String(line) + QLatin1Char('\n'))) << line;
    EXPECT_TRUE(unit.contains(QRegularExpression("\nWatchdogSec=[1-9]")));
}

TEST(Packaging, TheDesktopEntryValidates)
{
    const TToolRun run = RunTool("desktop-file-validate",
                                 {kSource + "/resources/desktop/org.tarvex.Tarvex.desktop"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_EQ(run.Output, QString()) << run.Output.toStdString();
}

TEST(Packaging, TheAppStreamMetadataValidates)
{
    // --no-net: the screenshot addresses are checked for their form, not fetched.
    const TToolRun run =
        RunTool("appstreamcli", {"validate", "--no-net", "--explain",
                                 kSource + "/resources/desktop/org.tarvex.Tarvex.metainfo.xml"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_FALSE(
        run.Output.contains(QRegularExpression("^[EW]:", QRegularExpression::MultilineOption)))
        << run.Output.toStdString();
}

TEST(Packaging, TheProgramPrintsThePackageVersionAndItsReleaseNotesAgree)
{
    // "tarvex (0.1) unstable; urgency=medium"
    const QRegularExpressionMatch changelog = QRegularExpression(R"(^tarvex \(([^)]+)\) )")
                                                  .match(ReadText(kSource + "/debian/changelog"));
    ASSERT_TRUE(changelog.hasMatch());
    const QString version = changelog.captured(1);

    // No display is needed for it.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    process.setProcessEnvironment(environment);
    process.start(kProgram, {"--version"});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
              QStringLiteral("Tarvex ") + version);

    // The newest release of the metadata is the first.
    const QRegularExpressionMatch release =
        QRegularExpression(R"re(<release version="([^"]+)")re")
            .match(ReadText(kSource + "/resources/desktop/org.tarvex.Tarvex.metainfo.xml"));
    ASSERT_TRUE(release.hasMatch());
    EXPECT_EQ(release.captured(1), version);
}

TEST(Packaging, EveryManPageIsWellFormed)
{
    for (const char* page : {"tarvex.1", "tarvex-decode.1"}) {
        SCOPED_TRACE(page);
        // Warnings of groff (unknown requests, bad escapes) go to standard error.
        const TToolRun run =
            RunTool("groff", {"-man", "-Tutf8", "-ww", "-z", kSource + "/docs/man/" + page});
        EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
        EXPECT_EQ(run.Output, QString()) << run.Output.toStdString();
    }
}

} // namespace
