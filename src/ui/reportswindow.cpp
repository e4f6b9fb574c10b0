/*
 * Runs the reports window. A grid lists the system's reports, and commands create, edit, delete,
 * run and export them. Each run's finished callback, RunDone, opens a TfrmReportResult in the MDI
 * area below the grid. m_running holds the ids whose callbacks point at this window, so the
 * destructor can clear those callbacks. RunEditorAction wraps delete, run and export, and Refill
 * reselects by id after any change to the list.
 */
#include "ui/reportswindow.h"

#include "core/messageboxes.h"
#include "filtering/filter.h"
#include "reports/report.h"
#include "store/folders.h"
#include "system/velsystem.h"
#include "ui/editfieldform.h"
#include "ui/editordialogs.h"
#include "ui/editorsupport.h"
#include "ui/filechooser.h"
#include "ui/formposition.h"
#include "ui/objectgrids.h"
#include "ui/reporteditor.h"
#include "ui/reportresultform.h"
#include "ui/ui_reportswindow.h"
#include "users/login.h"
#include "users/user.h"

#include <QFileInfo>
#include <QMdiSubWindow>
#include <algorithm>

namespace tarvex {

namespace {

// The grid asks for cell text by column tag: 0 is the id, 1 the name, 2 the filter type, 3 the
// date criteria, 4 the auto flag, 5 the auto criteria and 6 the channels. Any other tag gives an
// empty cell. Tags 4 and 6 are indented by two blanks.
QString ReportCellText(int tag, const TVelObject& object)
{
    const auto& report = static_cast<const TVelReport&>(object);
    switch (tag) {
    case 0:
        return QString::number(report.Id());
    case 1:
        return report.Name();
    case 2:
        return FilterTypeName(report.FilterType());
    case 3:
        return TReportGrid::PlainCriteria(report.DateCriteriaText());
    case 4:
        return QStringLiteral("  ") + YesNo(report.AutoEnabled());
    case 5:
        return TReportGrid::PlainCriteria(report.AutoCriteriaText());
    case 6:
        return QStringLiteral("  ") + report.ChannelsText();
    default:
        return QString();
    }
}

} // namespace

TfrmReports::TfrmReports(TVelSystem& system, QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::TfrmReports>()), m_system(system),
      m_grid(nullptr)
{
    m_ui->setupUi(this);
    RememberPosition(this);
    // Left open, it must not keep the program running once the main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    m_grid = new TReportGrid(m_ui->gridHolder, &system.DataAccess());
    m_ui->lblReports->setBuddy(m_grid);
    m_ui->gridLayout->addWidget(m_grid);
    // The grid and the result area split the height 1 to 2.
    m_ui->splitter->setStretchFactor(0, 1);
    m_ui->splitter->setStretchFactor(1, 2);
    // The second callback gives each row the report's two colours, as a pair.
    m_grid->SetCellSource(ReportCellText, [](const TVelObject& object) {
        const auto& report = static_cast<const TVelReport&>(object);
        return std::pair{report.Colour(0), report.Colour(1)};
    });
    m_grid->SetList(&system.Reports());
    m_grid->Reload();

    connect(m_ui->acNew, &QAction::triggered, this, &TfrmReports::NewReport);
    connect(m_ui->acEdit, &QAction::triggered, this, &TfrmReports::EditReport);
    connect(m_ui->acDelete, &QAction::triggered, this, &TfrmReports::DeleteReport);
    connect(m_ui->acRun, &QAction::triggered, this, &TfrmReports::RunReport);
    connect(m_ui->acExport, &QAction::triggered, this, &TfrmReports::ExportToFile);
    connect(m_ui->acCsvDelimiter, &QAction::triggered, this, [] {
        // This slot may be unset. The action is then disabled in UpdateActions, and the call is
        // guarded here as well.
        if (EditorDialogs().CsvDelimiter)
            EditorDialogs().CsvDelimiter();
    });
    connect(m_ui->acSetGrid, &QAction::triggered, this, &TfrmReports::SetGrid);
    connect(m_ui->acClose, &QAction::triggered, this, &QWidget::hide);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, &TfrmReports::EditReport);
    connect(m_grid, &TVelGrid::RowSelected, this, &TfrmReports::UpdateActions);
    connect(m_ui->mdiResults, &QMdiArea::subWindowActivated, this, &TfrmReports::UpdateActions);
    UpdateActions();
}

TfrmReports::~TfrmReports()
{
    // The children outlive this part of the window: their signals must not reach it any more.
    for (QObject* child : findChildren<QObject*>())
        QObject::disconnect(child, nullptr, this, nullptr);
    // Runs still under way must not call back into this window.
    for (int id : m_running) {
        if (TVelReport* report = m_system.Reports().FindReport(id))
            report->SetOnRunDone(nullptr);
    }
}

void TfrmReports::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    UpdateActions();
}

TVelReport* TfrmReports::SelectedReport() const
{
    const int row = m_grid->CurrentRow();
    // The grid's row object is cast to TVelReport, since the grid's list is the system's reports.
    return row < 0 ? nullptr : static_cast<TVelReport*>(m_grid->ObjectAtRow(row));
}

void TfrmReports::SelectReport(const TVelReport* report)
{
    // A null report, or one not found in the grid, leaves the current selection as it is. The
    // actions are still updated.
    const int row = report ? m_grid->RowOfObject(*report) : -1;
    if (row >= 0)
        m_grid->SelectRow(row);
    UpdateActions();
}

std::vector<TfrmReportResult*> TfrmReports::ResultWindows() const
{
    std::vector<TfrmReportResult*> windows;
    for (QMdiSubWindow* sub : m_ui->mdiResults->subWindowList(QMdiArea::CreationOrder)) {
        if (auto* result = qobject_cast<TfrmReportResult*>(sub->widget()))
            windows.push_back(result);
    }
    return windows;
}

TfrmReportResult* TfrmReports::ActiveResult() const
{
    QMdiSubWindow* sub = m_ui->mdiResults->currentSubWindow();
    return sub ? qobject_cast<TfrmReportResult*>(sub->widget()) : nullptr;
}

void TfrmReports::UpdateActions()
{
    const bool selected = SelectedReport() != nullptr;
    m_ui->acEdit->setEnabled(selected);
    m_ui->acDelete->setEnabled(selected);
    m_ui->acRun->setEnabled(selected);
    m_ui->acExport->setEnabled(ActiveResult() != nullptr);
    m_ui->acCsvDelimiter->setEnabled(bool(EditorDialogs().CsvDelimiter));
    const TVelUser* user = m_system.Login().CurrentUser();
    // Editing the grid needs a logged-in user with PermSetGrid. With no user, the action is
    // disabled.
    m_ui->acSetGrid->setEnabled(user && user->HasPermission(PermSetGrid));
}

void TfrmReports::Refill()
{
    const TVelReport* selected = SelectedReport();
    // The selection is remembered by id and looked up again after the refill. A report deleted
    // meanwhile finds no row, and id 0 counts as no selection.
    const int id = selected ? selected->Id() : 0;
    m_grid->Refill();
    SelectReport(id ? m_system.Reports().FindReport(id) : nullptr);
}

void TfrmReports::OpenEditor(TVelReport* report)
{
    TfrmEditReport editor(m_system, report, this);
    // The editor is modal. The list is refilled afterwards whether it was applied or cancelled. A
    // new report that was never stored leaves Report null, so nothing is selected.
    editor.exec();
    Refill();
    if (editor.Report())
        SelectReport(editor.Report());
}

void TfrmReports::NewReport()
{
    OpenEditor(nullptr);
}

void TfrmReports::EditReport()
{
    if (TVelReport* report = SelectedReport())
        OpenEditor(report);
}

void TfrmReports::DeleteReport()
{
    TVelReport* report = SelectedReport();
    if (!report)
        return;
    RunEditorAction([&] {
        TVelReports& reports = m_system.Reports();
        const int id = report->Id();
        bool deleted = false;
        {
            // The write lock covers only the deletion and is released before m_running changes.
            TWriteLock lock(reports);
            deleted = reports.Delete(report, true);
        }
        if (deleted)
            std::erase(m_running, id);
    });
    // The refill runs even when the action failed, so the grid matches the list.
    Refill();
}

void TfrmReports::RunReport()
{
    TVelReport* report = SelectedReport();
    if (!report)
        return;
    RunEditorAction([&] {
        // The callback is set again on every run. The id is added only once, so repeated runs
        // leave one entry.
        report->SetOnRunDone([this](TVelReport& done) { RunDone(done); });
        if (std::find(m_running.begin(), m_running.end(), report->Id()) == m_running.end())
            m_running.push_back(report->Id());
        report->Run();
        ShowStatus(QStringLiteral("Running report \"%1\"").arg(report->Name()));
    });
}

void TfrmReports::RunDone(TVelReport& report)
{
    // Each finished run opens a new window. The constructor copies the report's results, so
    // earlier windows keep their own run. For example, two runs give two windows with counts that
    // may differ.
    auto* result = new TfrmReportResult(report, m_system.DataAccess());
    connect(result, &TfrmReportResult::Status, this, &TfrmReports::ShowStatus);
    QMdiSubWindow* sub = m_ui->mdiResults->addSubWindow(result);
    // Closing a sub-window frees it and its result form. ResultWindows and ActiveResult then no
    // longer see it.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(result->windowTitle());
    sub->show();
    m_ui->mdiResults->setActiveSubWindow(sub);
    ShowStatus(QStringLiteral("Report \"%1\": %2 message(s)")
                   .arg(report.Name())
                   .arg(result->ResultCount()));
    // Once a result window is active, Export becomes enabled.
    UpdateActions();
}

void TfrmReports::ExportToFile()
{
    TfrmReportResult* result = ActiveResult();
    if (!result)
        return;
    TFileRequest request;
    request.Caption = QStringLiteral("Export To File");
    request.Folder = AppFolder(QStringLiteral("Reports"));
    request.Proposed = result->ReportName() + QStringLiteral(".csv");
    request.Filter = QStringLiteral("Report File (*.csv)");
    request.DefaultSuffix = QStringLiteral("csv");
    const QString path = ChooseFileToWrite(this, request);
    // An empty path means the choice was cancelled, and nothing is written.
    if (path.isEmpty())
        return;
    // The status is shown only when RunEditorAction reports success, so a failed write leaves the
    // old status in place.
    if (RunEditorAction([&] { result->WriteCsv(path); }))
        ShowStatus(
            QStringLiteral("Report \"%1\" written to \"%2\"").arg(result->ReportName(), path));
}

void TfrmReports::SetGrid()
{
    // The result windows' columns, edited on a grid of their own.
    TReportWindowGrid results(nullptr, &m_system.DataAccess());
    results.Reload();
    TfrmEditField editor(this, {m_grid, &results}, m_grid->Name());
    editor.exec();
    // Refill shows the report grid's new columns. Each open result window then takes the result
    // grid's fields and reloads.
    Refill();
    for (TfrmReportResult* window : ResultWindows())
        window->ApplyFields(results.Fields());
}

void TfrmReports::ShowStatus(const QString& text)
{
    // The raw text is kept, with its line breaks, for StatusText.
    m_status = text;
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // simplified collapses runs of blanks. For example, "Sorting report \"A\" \rin the ..." shows
    // as "Sorting report \"A\" in the ...".
    statusBar()->showMessage(line.simplified());
}

} // namespace tarvex
