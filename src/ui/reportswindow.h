#pragma once
// The reports window: the report grid with new, edit, delete (with the confirmation), "&Run",
// "&Export To File...", the CSV delimiter choice and "&Close", which only hides it; below the
// grid one result window per run. Made hidden when the editors are installed and shown from
// the main window's "&Reports..." command.

#include <QMainWindow>
#include <memory>
#include <vector>

namespace Ui {
class TfrmReports;
}

namespace tarvex {

class TVelSystem;
class TVelReport;
class TReportGrid;
class TfrmReportResult;

class TfrmReports : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmReports(TVelSystem& system, QWidget* parent = nullptr);
    ~TfrmReports() override;

    TReportGrid& Grid() const { return *m_grid; }
    TVelReport* SelectedReport() const;
    void SelectReport(const TVelReport* report);
    // The result windows in the order they were opened; the active one.
    std::vector<TfrmReportResult*> ResultWindows() const;
    TfrmReportResult* ActiveResult() const;
    // The last status text, as it was given (the status line shows line breaks as blanks).
    const QString& StatusText() const { return m_status; }

    // The commands.
    void NewReport();
    void EditReport();
    void DeleteReport();
    void RunReport();
    void ExportToFile();
    // The grid editor over the report grid and the result windows' "Report" grid; open result
    // windows take the changes at once.
    void SetGrid();
    void Refill();
    void UpdateActions();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OpenEditor(TVelReport* report);
    void RunDone(TVelReport& report);
    void ShowStatus(const QString& text);

    std::unique_ptr<Ui::TfrmReports> m_ui;
    TVelSystem& m_system;
    TReportGrid* m_grid;
    QString m_status;
    std::vector<int> m_running; // ids of the reports whose hand runs this window started
};

} // namespace tarvex
