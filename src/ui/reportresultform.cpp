/*
 * Shows the result of one report run in a grid of its own and keeps a private copy of that run, so
 * later runs of the same report leave it unchanged. The constructor copies the report's messages,
 * header, name, id and CSV delimiter. Fill draws the grid from the copied messages, and it is
 * called again after each sort and after new columns are applied. The grid's context-menu actions
 * sort, copy and toggle word wrap. Lines and WriteCsv build the CSV text from the copy, in the
 * order the window currently shows.
 */
#include "ui/reportresultform.h"

#include "core/datetime.h"
#include "core/exceptions.h"
#include "reports/report.h"
#include "reports/reportcsv.h"
#include "ui/objectgrids.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QVBoxLayout>
#include <algorithm>

namespace tarvex {

TfrmReportResult::TfrmReportResult(const TVelReport& report, TDataAccess& db, QWidget* parent)
    : QWidget(parent), m_reportId(report.Id()), m_reportName(report.Name()),
      m_header(report.HeaderLines()), m_periodEmpty(report.HeaderLines().isEmpty()),
      m_grid(new TReportWindowGrid(this, &db))
{
    setObjectName(QStringLiteral("TfrmReportResult"));
    // The owner is only used if it really is a TVelReports. Otherwise the delimiter comes from an
    // empty setting and the header uses the current clock.
    const TVelReports* reports = dynamic_cast<const TVelReports*>(report.Owner());
    m_delimiter = TReportCsv::Delimiter(reports ? reports->CsvDelimiter() : QString());
    // A report with no header lines gets a header built here, using the owner's clock when there
    // is one. m_periodEmpty stays true, so Lines later writes the no-messages line instead of any
    // messages.
    if (m_periodEmpty)
        m_header =
            report.BuildHeader(nullptr, reports ? reports->Now() : QDateTime::currentDateTime());
    for (const auto& message : report.Results()) {
        // The colours are assigned from the original message, so the copy carries the same filter
        // and text colours whatever Clone itself takes over.
        std::unique_ptr<TVelMessage> copy = TVelMessage::Clone(*message);
        copy->FilterColor = message->FilterColor;
        copy->TextColor = message->TextColor;
        m_results.push_back(std::move(copy));
    }
    setWindowTitle(QStringLiteral("%1 - %2").arg(m_reportName, VelDateTimeText(VelNow())));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);
    // With ActionsContextMenu, the actions that AddAction puts on the grid form the grid's
    // right-click menu.
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(AddAction("acSortAsc", "Sort Ascending", {}), &QAction::triggered, this,
            [this] { SortBySelectedColumn(1); });
    connect(AddAction("acSortDesc", "Sort Descending", {}), &QAction::triggered, this,
            [this] { SortBySelectedColumn(0); });
    connect(AddAction("acCopyMessage", "Copy &Message", QKeySequence::Copy), &QAction::triggered,
            this, [this] { CopyMessage(); });
    connect(AddAction("acCopyRow", "Copy &Row", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)),
            &QAction::triggered, this, [this] { CopyRow(); });
    // Only this action is checkable. Its toggled signal goes to SetWordWrap, which looks it up
    // again by the name "acWordWrap".
    QAction* wrap = AddAction("acWordWrap", "&Word Wrap", {});
    wrap->setCheckable(true);
    connect(wrap, &QAction::toggled, this, [this](bool on) { SetWordWrap(on); });

    m_grid->Reload();
    // This runs after Reload, so the check mark shows the wrap setting the grid has just loaded.
    // If the mark changes, toggled re-enters SetWordWrap with the grid's own value, and no status
    // is sent.
    wrap->setChecked(m_grid->WordWrap());
    Fill();
}

TfrmReportResult::~TfrmReportResult() = default;

QAction* TfrmReportResult::AddAction(const QString& name, const QString& text,
                                     const QKeySequence& key)
{
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    action->setShortcut(key);
    // The shortcut is bound to the grid it is added to, so Ctrl+C copies from the focused result
    // window only.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_grid->addAction(action);
    return action;
}

QAction* TfrmReportResult::Action(const QString& name) const
{
    // The action is found by object name among this widget's children. A name that AddAction never
    // set gives null.
    return findChild<QAction*>(name);
}

void TfrmReportResult::Fill()
{
    m_grid->ClearRows();
    // Each new row goes on top: the first result is added last.
    for (auto it = m_results.rbegin(); it != m_results.rend(); ++it)
        m_grid->AddRow(**it);
    // After the reversed insertion, row 0 holds the first result, so that row is selected.
    if (!m_results.empty())
        m_grid->SelectRow(0);
}

QStringList TfrmReportResult::Lines() const
{
    QStringList lines = m_header;
    // An empty period ignores m_results entirely: the lines are the header plus one no-messages
    // line.
    if (m_periodEmpty) {
        lines << TReportCsv::NoMessagesText;
        return lines;
    }
    for (const auto& message : m_results)
        lines << TReportCsv::MessageLine(*message, m_delimiter);
    return lines;
}

void TfrmReportResult::SortBySelectedColumn(int order)
{
    // With no current cell the column is -1. A column without a sort tag gives a negative tag, and
    // the sort is skipped.
    const int column = m_grid->currentIndex().isValid() ? m_grid->currentIndex().column() : -1;
    const int tag = m_grid->TagOfColumn(column);
    if (tag < 0)
        return;
    SortByField(tag, order);
}

void TfrmReportResult::SortByField(int field, int order)
{
    // A field with no sort name is refused here, before any status is sent or the order is
    // changed.
    const QString title = ReportSortFieldName(field);
    if (title.isEmpty())
        return;
    // The two "\r" marks break the text into lines. The reports window's status line turns them
    // into single blanks.
    Q_EMIT Status(QStringLiteral("Sorting report \"%1\" %2in the %3 order %4on the \"%5\" column.")
                      .arg(m_reportName, QStringLiteral("\r"), ReportSortOrderName(order),
                           QStringLiteral("\r"), title));
    // Any order other than 1 sorts descending.
    const bool ascending = order == 1;
    // The sort is stable, so rows that compare equal keep the order of the previous sort. For
    // example, sorting by time and then by channel leaves each channel's rows in time order.
    std::stable_sort(m_results.begin(), m_results.end(),
                     [field, ascending](const auto& a, const auto& b) {
                         const int c = CompareReportResults(*a, *b, field);
                         return ascending ? c < 0 : c > 0;
                     });
    Fill();
}

void TfrmReportResult::CopyMessage() const
{
    const int row = m_grid->CurrentRow();
    if (row >= 0)
        QApplication::clipboard()->setText(m_grid->MessageTextAt(row));
}

void TfrmReportResult::CopyRow() const
{
    const int row = m_grid->CurrentRow();
    if (row >= 0)
        QApplication::clipboard()->setText(m_grid->RowAsCsv(row, m_delimiter));
}

void TfrmReportResult::SetWordWrap(bool wrap)
{
    // The status is sent only when the value really changes. A repeated call, such as the one that
    // comes back through toggled, stays silent.
    if (wrap != m_grid->WordWrap())
        Q_EMIT Status(QStringLiteral("Turning the word wrap feature %1")
                          .arg(wrap ? QStringLiteral("on") : QStringLiteral("off")));
    m_grid->SetWordWrap(wrap);
    // When called directly, setChecked fires toggled, which re-enters here once, finds nothing to
    // change and returns.
    if (QAction* action = Action(QStringLiteral("acWordWrap")); action->isChecked() != wrap)
        action->setChecked(wrap);
}

void TfrmReportResult::ApplyFields(const TVelFields& fields)
{
    m_grid->ApplyFields(&fields);
    m_grid->Reload();
    if (QAction* wrap = Action(QStringLiteral("acWordWrap"));
        wrap->isChecked() != m_grid->WordWrap()) {
        // Signals are blocked so that the stored look just reloaded only moves the check mark. It
        // is not passed back through SetWordWrap.
        const QSignalBlocker block(wrap);
        wrap->setChecked(m_grid->WordWrap());
    }
    Fill();
}

void TfrmReportResult::WriteCsv(const QString& path) const
{
    TReportCsv::WriteFile(path, Lines());
}

} // namespace tarvex
