/*
 * Runs the search window. RunSearch builds criteria from the fields, parses the query and asks the
 * data access for matching pages. The result grid shows them, and m_found keeps each row's id and
 * time in the order of the pages. ShowContext indexes m_found by row to fetch the pages around one
 * result into the lower grid. Both grids copy the look of the grid passed in and are capped at
 * MaxResults rows.
 */
#include "ui/searchform.h"

#include "core/exceptions.h"
#include "core/searchquery.h"
#include "store/dataaccess.h"
#include "system/velsystem.h"
#include "ui/msggrid.h"
#include "ui_searchform.h"

#include <QDate>
#include <QIntValidator>
#include <climits>

namespace tarvex {

TfrmSearch::TfrmSearch(TVelSystem& system, const TMsgGrid& look, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::TfrmSearch>()), m_system(system)
{
    m_ui->setupUi(this);
    // Only non-negative numbers fit. An empty field fails toInt and becomes -1, meaning no capcode
    // limit.
    m_ui->edtCapcode->setValidator(new QIntValidator(0, INT_MAX, m_ui->edtCapcode));
    // The dates start at a week ago and today, but they apply only when their check boxes are
    // ticked.
    m_ui->dteSince->setDate(QDate::currentDate().addDays(-7));
    m_ui->dteUntil->setDate(QDate::currentDate());
    m_results = new TMsgGrid(m_ui->splitter, QStringLiteral("Search"), system);
    m_context = new TMsgGrid(m_ui->splitter, QStringLiteral("Search"), system);
    for (TMsgGrid* grid : {m_results, m_context}) {
        grid->LookLike(look);
        grid->SetMaxRows(MaxResults);
    }
    m_results->setObjectName(QStringLiteral("grdResults"));
    m_context->setObjectName(QStringLiteral("grdContext"));
    m_ui->splitter->setStretchFactor(0, 3);
    m_ui->splitter->setStretchFactor(1, 1);
    connect(m_ui->btnSearch, &QPushButton::clicked, this, &TfrmSearch::RunSearch);
    connect(m_ui->edtQuery, &QLineEdit::returnPressed, this, &TfrmSearch::RunSearch);
    connect(m_results, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { ShowContext(index.row()); });
}

TfrmSearch::~TfrmSearch() = default;

QString TfrmSearch::StatusText() const
{
    return m_ui->lblStatus->text();
}

void TfrmSearch::Search(const QString& text)
{
    m_ui->edtQuery->setText(text);
    RunSearch();
}

void TfrmSearch::RunSearch()
{
    TSearchCriteria criteria;
    criteria.Text = m_ui->edtQuery->text();
    if (m_ui->chkSince->isChecked())
        criteria.Since = ToVelDateTime(m_ui->dteSince->date().startOfDay());
    if (m_ui->chkUntil->isChecked())
        criteria.Until = ToVelDateTime(m_ui->dteUntil->date().addDays(1).startOfDay());
    criteria.ChannelNo = m_ui->cmbChannel->currentIndex();
    bool capcodeGiven = false;
    const int capcode = m_ui->edtCapcode->text().toInt(&capcodeGiven);
    criteria.Capcode = capcodeGiven ? capcode : -1;
    criteria.Limit = MaxResults;

    // The query is parsed before any lookup. A bad query shows its error and clears the results
    // without touching the store.
    const TSearchQuery query = TSearchQuery::Parse(criteria.Text);
    // Old results are cleared first, so a failed search leaves no stale row that ShowContext could
    // index.
    m_found.clear();
    m_context->ClearRows();
    if (!query.IsValid()) {
        m_results->ClearRows();
        m_ui->lblStatus->setText(query.Error());
        return;
    }
    TVelMessages pages;
    try {
        pages = m_system.DataAccess().SearchMessages(criteria);
    } catch (const EVelException& e) {
        m_results->ClearRows();
        m_ui->lblStatus->setText(e.Message());
        return;
    }
    for (const TVelMessageRec& page : pages)
        m_found.emplace_back(page.Id, page.TimeReceived);
    m_results->ShowFound(pages, query);
    m_ui->lblStatus->setText(
        int(pages.size()) >= MaxResults
            ? QStringLiteral("The newest %1 pages found are shown").arg(MaxResults)
            : QStringLiteral("%1 pages found").arg(pages.size()));
    if (!pages.empty())
        m_results->SelectRow(0);
}

void TfrmSearch::ShowContext(int row)
{
    // Rows outside m_found, such as -1, are ignored.
    if (row < 0 || size_t(row) >= m_found.size())
        return;
    const auto [id, time] = m_found[size_t(row)];
    TVelMessages pages;
    try {
        pages = m_system.DataAccess().MessagesAround(id, time, ContextPages);
    } catch (const EVelException& e) {
        m_ui->lblStatus->setText(e.Message());
        return;
    }
    // The words found stay marked in the page itself.
    m_context->ShowFound(pages, TSearchQuery::Parse(m_ui->edtQuery->text()));
    // The row whose id matches is selected. If the id appears more than once, the last match stays
    // selected.
    for (size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].Id == id)
            m_context->SelectRow(int(i));
    }
}

} // namespace tarvex
