/*
 * Runs the filter export and import from the command line without a window. Each command gets the
 * system's settings and filters from OpenFilters and hands the chosen filters to TFilterFile. It
 * then prints TFilterFile's summary to stdout, or the error to stderr. Both return 0 on success
 * and 1 when the database cannot be opened, the import file is rejected, or an EVelException
 * escapes loading, exporting or adding.
 */
#include "app/filtercommands.h"

#include "core/exceptions.h"
#include "core/textutils.h"
#include "exchange/filterfile.h"
#include "filtering/filter.h"
#include "store/dataaccess.h"
#include "store/folders.h"
#include "system/velsystem.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace tarvex {

namespace {

// CRLF becomes LF so multi-line messages print as plain lines. The flush keeps this text in order
// with whatever the other stream prints.
void PrintTo(std::FILE* stream, const QString& text)
{
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    std::fputs(line.toUtf8().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// The system's settings and filters; null (with the reason printed) when the database cannot
// be opened. Nothing else of the system is loaded or started.
std::unique_ptr<TVelSystem> OpenFilters()
{
    CreateFolders();
    auto system = std::make_unique<TVelSystem>();
    system->LoadSettings();
    TDataAccess& database = system->DataAccess();
    // On failure the reason goes to stderr and null is returned, which both commands turn into
    // exit code 1.
    if (!database.Connect()) {
        // A server's refusal names its cause; a file's is the missing file.
        PrintTo(
            stderr,
            database.IsShared()
                ? database.ConnectError()
                : QStringLiteral("Cannot open database file \"%1\".").arg(database.DatabasePath()));
        return nullptr;
    }
    system->Filters().Load(TProgress());
    return system;
}

} // namespace

int ExportFiltersCommand(const QString& path)
{
    try {
        const std::unique_ptr<TVelSystem> system = OpenFilters();
        if (!system)
            return 1;
        TVelFilters& filters = system->Filters();
        std::vector<const TVelFilter*> chosen;
        // Every loaded filter is exported; nothing is filtered out.
        for (int i = 0; i < filters.Count(); ++i)
            chosen.push_back(filters.Filter(i));
        // In the order the export dialog lists them.
        std::stable_sort(chosen.begin(), chosen.end(), [](const auto* a, const auto* b) {
            // Names are compared after ASCII lower-casing, and stable_sort keeps filters whose
            // names compare equal in their loaded order.
            return QString::compare(AsciiLower(a->Name()), AsciiLower(b->Name())) < 0;
        });
        TFilterFile().Export(path, chosen);
        PrintTo(stdout, TFilterFile::ExportSummary(path));
        return 0;
    } catch (const EVelException& e) {
        PrintTo(stderr, e.Message());
        return 1;
    }
}

int ImportFiltersCommand(const QString& path)
{
    try {
        const std::unique_ptr<TVelSystem> system = OpenFilters();
        if (!system)
            return 1;
        TFilterFile file;
        // The file's filters land in their own list first; the system's filters are touched only
        // by AddImported. AddImported also fills renames, which goes with the added names into the
        // summary.
        TVelFilters imported(nullptr);
        // A rejected file prints the file's error text and returns before any filter is added.
        if (!file.Import(path, imported)) {
            PrintTo(stderr, file.GetErrorText());
            return 1;
        }
        std::vector<const TVelFilter*> chosen;
        for (int i = 0; i < imported.Count(); ++i)
            chosen.push_back(imported.Filter(i));
        QStringList renames;
        const QStringList names = TFilterFile::AddImported(system->Filters(), chosen, &renames);
        PrintTo(stdout, TFilterFile::ImportSummary(path, names, renames));
        return 0;
    } catch (const EVelException& e) {
        PrintTo(stderr, e.Message());
        return 1;
    }
}

} // namespace tarvex
