/*
 * Builds the System Settings dialog from ten settings pages placed as tabs in TPage order, so one
 * enum value indexes both m_pages and the tab widget. Any page's Changed signal enables Apply.
 * ApplyChanges validates every modified page, then inside RunEditorAction applies the modified
 * pages and saves the system's settings, then reloads all pages and disables Apply. OK closes only
 * when ApplyChanges succeeds; Cancel closes only when SettleUnsavedChanges returns true, and it
 * may call ApplyChanges itself. InstallSettingsDialogs puts this dialog and the CSV delimiter
 * dialog into the editor's dialog table, each run modally.
 */
#include "ui/systemsettings.h"

#include "system/velsystem.h"
#include "ui/csvdelimiter.h"
#include "ui/editordialogs.h"
#include "ui/editorsupport.h"
#include "ui/formposition.h"
#include "ui/settingspage_email.h"
#include "ui/settingspage_gateway.h"
#include "ui/settingspage_integrations.h"
#include "ui/settingspage_logs.h"
#include "ui/settingspage_system.h"
#include "ui_systemsettings.h"

#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvex {

namespace {

// The CSV choice as a page of its own.
class TCsvPage : public TSettingsPage {
public:
    // Wraps the delimiter box so it takes part in the dialog like any other page: Title, Load,
    // Validate and Apply are forwarded to the box.
    TCsvPage(TVelSystem& system, QWidget* parent)
        : TSettingsPage(parent), m_box(new TCsvDelimiterBox(this))
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(m_box);
        layout->addStretch();
        m_box->SetSystem(system);
        // The box's own Changed signal marks this page modified, so Modified() and ApplyChanges
        // treat CSV edits like those of any other page.
        connect(m_box, &TSettingsPage::Changed, this, &TCsvPage::MarkModified);
    }
    QString Title() const override { return m_box->Title(); }
    void Load() override { m_box->Reload(); }
    bool Validate() override { return m_box->Validate(); }
    void Apply() override { m_box->Apply(); }

private:
    TCsvDelimiterBox* m_box;
};

} // namespace

TfrmSystemSettings::TfrmSystemSettings(TVelSystem& system, int page, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmSystemSettings>()), m_system(system)
{
    m_ui->setupUi(this);
    RememberPosition(this);
    QTabWidget& tabs = *m_ui->tabPages;
    // The order must match TPage, because Page() indexes m_pages by the enum and the tab index is
    // the same position.
    m_pages = {new TMessagesPage(system, &tabs), new TDisplayPage(system, &tabs),
               new TBuffersPage(system, &tabs),  new THardwarePage(system, &tabs),
               new TCsvPage(system, &tabs),      new TEmailPage(system.EmailSender(), &tabs),
               new TGatewayPage(system, &tabs),  new TCarriersPage(system, &tabs),
               new TLogsPage(system, &tabs),     new TIntegrationsPage(system, &tabs)};
    for (TSettingsPage* p : m_pages) {
        tabs.addTab(p, p->Title());
        connect(p, &TSettingsPage::Changed, this,
                [this] { m_ui->buttons->button(QDialogButtonBox::Apply)->setEnabled(true); });
    }
    // An out-of-range page, such as -1 or pgCount, opens the first tab.
    tabs.setCurrentIndex(page >= 0 && page < pgCount ? page : 0);
    QPushButton* apply = m_ui->buttons->button(QDialogButtonBox::Apply);
    // Apply starts disabled and is enabled by the first Changed signal from any page.
    apply->setEnabled(false);
    connect(apply, &QPushButton::clicked, this, &TfrmSystemSettings::ApplyChanges);
    connect(m_ui->buttons, &QDialogButtonBox::accepted, this, &TfrmSystemSettings::accept);
    connect(m_ui->buttons, &QDialogButtonBox::rejected, this, &TfrmSystemSettings::reject);
}

TfrmSystemSettings::~TfrmSystemSettings() = default;

TSettingsPage& TfrmSystemSettings::Page(TPage page) const
{
    // at() throws std::out_of_range for pgCount or any value cast beyond the list.
    return *m_pages.at(size_t(page));
}

bool TfrmSystemSettings::Modified() const
{
    for (const TSettingsPage* p : m_pages) {
        if (p->Modified())
            return true;
    }
    return false;
}

bool TfrmSystemSettings::ApplyChanges()
{
    // Every changed page is checked before any is written.
    for (size_t i = 0; i < m_pages.size(); ++i) {
        // The first page that refuses its input is brought to the front, and the pages after it
        // are not validated.
        if (m_pages[i]->Modified() && !m_pages[i]->Validate()) {
            m_ui->tabPages->setCurrentIndex(int(i));
            return false;
        }
    }
    // When RunEditorAction reports false, the pages are not reloaded and Apply stays enabled, so
    // the changes can be applied again.
    const bool done = RunEditorAction([this] {
        for (TSettingsPage* p : m_pages) {
            if (p->Modified())
                p->Apply();
        }
        m_system.SaveSettings();
    });
    if (!done)
        return false;
    // Every page reloads, modified or not, so each one shows what is now stored.
    for (TSettingsPage* p : m_pages)
        p->Reload();
    m_ui->buttons->button(QDialogButtonBox::Apply)->setEnabled(false);
    return true;
}

void TfrmSystemSettings::accept()
{
    if (ApplyChanges())
        QDialog::accept();
}

void TfrmSystemSettings::reject()
{
    // ApplyChanges is passed as the save step; the dialog closes only when SettleUnsavedChanges
    // returns true.
    if (SettleUnsavedChanges(Modified(), QStringLiteral("the system settings"),
                             [this] { return ApplyChanges(); }))
        QDialog::reject();
}

void InstallSettingsDialogs(TEditorDialogs& dialogs, TVelSystem& system)
{
    // The lambdas keep a reference to system, so system must outlive the entries in the dialog
    // table.
    dialogs.SystemSettings = [&system](int page) {
        TfrmSystemSettings dialog(system, page, DialogParent());
        dialog.exec();
    };
    dialogs.CsvDelimiter = [&system] {
        TfrmCsvDelimiter dialog(system, DialogParent());
        dialog.exec();
    };
}

} // namespace tarvex
