#pragma once
// The search window: a search over every stored page, limited by period, channel and capcode,
// with the results newest first in the main grid's columns and colours and the words found
// marked. A double click on a result shows it among the pages received just before and after
// it. The window is owned by the main window and reused.

#include <QWidget>
#include <memory>

namespace Ui {
class TfrmSearch;
}

namespace tarvex {

class TMsgGrid;
class TVelSystem;

class TfrmSearch : public QWidget {
    Q_OBJECT
public:
    // Neither is owned; the grid lends its columns and appearance.
    TfrmSearch(TVelSystem& system, const TMsgGrid& look, QWidget* parent = nullptr);
    ~TfrmSearch() override;

    // Shows the search in the field and runs it.
    void Search(const QString& text);
    void RunSearch();
    // Shows the result row among its neighbours in the lower grid.
    void ShowContext(int row);

    TMsgGrid& Results() const { return *m_results; }
    TMsgGrid& Context() const { return *m_context; }
    QString StatusText() const;

    // Pages listed at most per search, and around a page in its context.
    static constexpr int MaxResults = 1000;
    static constexpr int ContextPages = 5;

private:
    std::unique_ptr<Ui::TfrmSearch> m_ui;
    TVelSystem& m_system;
    TMsgGrid* m_results = nullptr;
    TMsgGrid* m_context = nullptr;
    std::vector<std::pair<int, double>> m_found; // Id and time of each result row
};

} // namespace tarvex
