#pragma once
// The window of one report run: the messages that passed, in the report grid's columns, with
// sorting by the selected column, copying a message or a whole row, word wrap and export to a
// CSV file. Each window keeps the results of its own run, so a later run of the same report
// (by hand or on its schedule) does not change what an open window shows or exports.

#include "intake/message.h"

#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

class QAction;

namespace tarvex {

class TDataAccess;
class TVelFields;
class TReportWindowGrid;
class TVelReport;

class TfrmReportResult : public QWidget {
    Q_OBJECT
public:
    // Takes copies of the report's results, header and delimiter as the run left them.
    TfrmReportResult(const TVelReport& report, TDataAccess& db, QWidget* parent = nullptr);
    ~TfrmReportResult() override;

    int ReportId() const { return m_reportId; }
    const QString& ReportName() const { return m_reportName; }
    TReportWindowGrid& Grid() const { return *m_grid; }
    int ResultCount() const { return int(m_results.size()); }
    // The CSV text of the run in the window's order: the header and one line per message (the
    // header and "NO MESSAGES ..." when the period held no message at all).
    QStringList Lines() const;

    // Sorts by the tag of the selected column; order 0 descending, 1 ascending.
    void SortBySelectedColumn(int order);
    void SortByField(int field, int order);
    void CopyMessage() const;
    void CopyRow() const;
    void SetWordWrap(bool wrap);
    // Takes the columns of the "Report" grid given and its stored look again (after the grid
    // editor) and shows the rows anew.
    void ApplyFields(const TVelFields& fields);
    // Writes Lines to the file, replacing it; raises EVelException when it cannot.
    void WriteCsv(const QString& path) const;

    QAction* Action(const QString& name) const;

Q_SIGNALS:
    // A text for the reports window's status line.
    void Status(const QString& text);

private:
    void Fill();
    QAction* AddAction(const QString& name, const QString& text, const QKeySequence& key);

    int m_reportId;
    QString m_reportName;
    QString m_delimiter;
    QStringList m_header;
    bool m_periodEmpty; // the period held no message at all
    std::vector<std::unique_ptr<TVelMessage>> m_results;
    TReportWindowGrid* m_grid;
};

} // namespace tarvex
