#pragma once
// The filter editor: the filter grid to pick a filter, New and Delete, and the pages of the
// chosen filter (kind and criteria, colours, channels, sound, message editing, traffic
// monitor, popup, e-mail, pager and mobile recipients). Nothing reaches the filter before
// Apply or OK, which check everything first and then change the filter under the filter
// list's exclusive lock and store it.

#include "core/colors.h"
#include "filtering/filterrules.h"

#include <QDialog>
#include <QList>
#include <memory>

namespace Ui {
class TfrmEditFilter;
}

namespace tarvex {

class TDataAccess;
class TFilterGrid;
class TVelFilter;
class TVelFilters;
class TVelSystem;
class TVelReception;
struct TEditorDialogs;

class TfrmEditFilter : public QDialog {
    Q_OBJECT
public:
    static constexpr int MaxNameLength = TFilterRules::MaxNameLength;

    // Opens on `start` when given (a filter of the list, stored or not), else on the first.
    TfrmEditFilter(QWidget* parent, TVelFilters& filters, TDataAccess* db,
                   TVelFilter* start = nullptr);
    ~TfrmEditFilter() override;

    // The filter shown, or nullptr when the list is empty.
    TVelFilter* Filter() const { return m_filter; }
    TFilterGrid& Grid() const { return *m_grid; }
    // Whether the pages differ from the filter (a filter never stored counts as changed).
    bool HasChanges() const;
    // Checks the pages and, when they pass, changes and stores the filter; false when refused
    // (the reason was shown) or when storing failed (the error was shown).
    bool ApplyChanges();
    // Makes a capcode filter with the list's next free id, stores it and shows it.
    bool NewFilter();
    // Asks, then deletes the filter shown.
    bool DeleteFilter();
    // Shows another filter; asks first when the pages have changes. False when the user stays.
    bool ShowFilter(TVelFilter* filter);
    // The read-only summary of the filter shown.
    void ShowSummary();
    // Whether the filter the editor was opened on is still in the list or was stored: false
    // only when it is still there unstored, so that its creator can drop it.
    bool StartKept() const;

protected:
    void done(int result) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct TFields;
    TFields ReadPages() const;
    void LoadPages();
    void WriteFilter(TVelFilter& filter, const TFields& fields) const;
    bool Validate(const TFields& fields);
    bool Refuse(QWidget* field, const QString& text);
    // Asks about pending changes; true when the caller may go on.
    bool SettleChanges();
    void KindChosen(int index);
    void UpdateState();
    void FillGrid();
    void RowChosen(int row);
    void InsertOccurrenceTag();
    int ShownType() const;

    std::unique_ptr<Ui::TfrmEditFilter> m_ui;
    TVelFilters& m_filters;
    TFilterGrid* m_grid;
    TVelFilter* m_filter = nullptr;
    TVelFilter* m_start = nullptr;
    bool m_startStored = false;
    int m_shownType = 0;
    bool m_loading = false;
    bool m_closing = false;
};

// Installs the filter editor in the dialogs: with a filter it opens on it and returns whether
// it was kept (see TfrmEditFilter::StartKept).
void InstallFilterEditor(TEditorDialogs& dialogs, TVelSystem& system, TVelReception& reception);

} // namespace tarvex
