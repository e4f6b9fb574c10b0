/*
 * A dialog with an export page and an import page for filter files. The export list shows the
 * system's filters and the import list shows a scratch list filled from a chosen file; both are
 * sorted by name and keep each filter's id in the item, and checked items are turned back into
 * filters by that id. Export writes the checked system filters under the system list's read lock,
 * while import hands the checked scratch filters to TFilterFile::AddImported and then refills the
 * export list. Both file paths are read from settings on opening and written back in done().
 */
#include "ui/filterfileform.h"

#include "core/messageboxes.h"
#include "core/textutils.h"
#include "exchange/filterfile.h"
#include "filtering/filter.h"
#include "store/dataaccess.h"
#include "store/folders.h"
#include "system/velsystem.h"
#include "ui/editorsupport.h"
#include "ui/filechooser.h"
#include "ui/formposition.h"
#include "ui/ui_filterfileform.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QIntValidator>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace tarvex {

namespace {

// Settings section holding both the ExportFile and ImportFile keys, read in the constructor and
// written in done().
const QString kFiles = QStringLiteral("Files");
const QString kFileFilter = QStringLiteral("Marlo Filter Files (*.mflt)");

// The path used for both export and import when settings hold none yet.
QString DefaultFilterFile()
{
    return AppFolder(QStringLiteral("InOut")) + QStringLiteral("MRFilterFile.mflt");
}

// The filters of a list in alphabetical order of their names.
std::vector<const TVelFilter*> Alphabetical(const TVelFilters& filters)
{
    std::vector<const TVelFilter*> sorted;
    for (int i = 0; i < filters.Count(); ++i)
        sorted.push_back(filters.Filter(i));
    // Names are compared after AsciiLower, and stable_sort keeps list order for ties, so "Alpha"
    // and "alpha" stay in the order the list holds them.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
        return QString::compare(AsciiLower(a->Name()), AsciiLower(b->Name())) < 0;
    });
    return sorted;
}

void FillList(QListWidget& list, const std::vector<const TVelFilter*>& filters)
{
    list.clear();
    for (const TVelFilter* filter : filters) {
        auto* item = new QListWidgetItem(filter->Name(), &list);
        // The id, not the name, is what Checked and ViewSelected use to find the filter again, so
        // filters that share a name stay apart.
        item->setData(Qt::UserRole, filter->Id());
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
}

// The checked filters of the list, in the order shown.
std::vector<const TVelFilter*> Checked(const QListWidget& list, const TVelFilters& filters)
{
    std::vector<const TVelFilter*> chosen;
    for (int row = 0; row < list.count(); ++row) {
        const QListWidgetItem* item = list.item(row);
        if (item->checkState() != Qt::Checked)
            continue;
        // An id no longer found in the list is skipped, so the result can be shorter than the
        // number of checked rows.
        if (const TVelFilter* filter = filters.FindFilter(item->data(Qt::UserRole).toInt()))
            chosen.push_back(filter);
    }
    return chosen;
}

bool AnyChecked(const QListWidget& list)
{
    for (int row = 0; row < list.count(); ++row) {
        if (list.item(row)->checkState() == Qt::Checked)
            return true;
    }
    return false;
}

void ShowSummary(QWidget* parent, const TVelObject& object)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("TfrmSummary"));
    dialog.setWindowTitle(QStringLiteral("%1 - Selected %2 Summary")
                              .arg(QString::fromLatin1(AppTitle), SentenceCase(object.TypeName())));
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QPlainTextEdit(&dialog);
    text->setReadOnly(true);
    QStringList lines;
    object.Describe(lines);
    text->setPlainText(
        lines.join(QLatin1Char('\n')).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(420, 360);
    dialog.exec();
}

} // namespace

TfrmFilterFile::TfrmFilterFile(TVelSystem& system, TPage page, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmFilterFile>()), m_system(system),
      m_imported(std::make_unique<TVelFilters>(nullptr))
{
    m_ui->setupUi(this);
    RememberPosition(this);
    m_exportFile =
        TDataAccess::ReadString(kFiles, QStringLiteral("ExportFile"), DefaultFilterFile());
    m_importFile =
        TDataAccess::ReadString(kFiles, QStringLiteral("ImportFile"), DefaultFilterFile());
    m_ui->tabs->setCurrentIndex(page);
    // Both version boxes accept only 1 to 1000000 as typed text; Version still falls back to 1 for
    // anything else the box holds.
    m_ui->cboExportVersion->setValidator(new QIntValidator(1, 1000000, this));
    m_ui->cboImportVersion->setValidator(new QIntValidator(1, 1000000, this));
    FillExportList();
    FillImportList();

    // itemChanged also fires when a check box is toggled, which is how Export and Import become
    // enabled once a filter is ticked.
    connect(m_ui->lstExport, &QListWidget::itemChanged, this, &TfrmFilterFile::UpdateButtons);
    connect(m_ui->lstImport, &QListWidget::itemChanged, this, &TfrmFilterFile::UpdateButtons);
    connect(m_ui->chkSelectAll, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            return; // unticking leaves the filters checked
        for (int row = 0; row < m_ui->lstExport->count(); ++row)
            m_ui->lstExport->item(row)->setCheckState(Qt::Checked);
    });
    connect(m_ui->btnExport, &QPushButton::clicked, this, &TfrmFilterFile::ExportChecked);
    connect(m_ui->btnFind, &QPushButton::clicked, this, &TfrmFilterFile::FindImportFile);
    connect(m_ui->btnImport, &QPushButton::clicked, this, &TfrmFilterFile::ImportChecked);
    connect(m_ui->btnViewExport, &QPushButton::clicked, this, [this] { ViewSelected(pgExport); });
    connect(m_ui->btnViewImport, &QPushButton::clicked, this, [this] { ViewSelected(pgImport); });
    connect(m_ui->btnClose, &QPushButton::clicked, this, &QDialog::accept);
    UpdateButtons();
}

TfrmFilterFile::~TfrmFilterFile() = default;

QListWidget& TfrmFilterFile::ExportList() const
{
    return *m_ui->lstExport;
}

QListWidget& TfrmFilterFile::ImportList() const
{
    return *m_ui->lstImport;
}

void TfrmFilterFile::FillExportList()
{
    const TVelFilters& filters = m_system.Filters();
    // Names and ids are read from the system list only while its read lock is held.
    TReadLock lock(filters);
    FillList(*m_ui->lstExport, Alphabetical(filters));
}

void TfrmFilterFile::FillImportList()
{
    FillList(*m_ui->lstImport, Alphabetical(*m_imported));
    // The file label stays empty while the scratch list is empty, including after a failed import.
    m_ui->lblImportFile->setText(m_imported->IsEmpty() ? QString()
                                                       : QDir::toNativeSeparators(m_importFile));
}

void TfrmFilterFile::CheckFilter(TPage page, const QString& name, bool checked)
{
    QListWidget& list = page == pgExport ? ExportList() : ImportList();
    // Every item whose name matches exactly is set, so duplicate names are all checked or
    // unchecked together.
    for (QListWidgetItem* item : list.findItems(name, Qt::MatchExactly))
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TfrmFilterFile::UpdateButtons()
{
    m_ui->btnExport->setEnabled(AnyChecked(*m_ui->lstExport));
    m_ui->btnImport->setEnabled(AnyChecked(*m_ui->lstImport));
    m_ui->btnViewExport->setEnabled(m_ui->lstExport->count() > 0);
    m_ui->btnViewImport->setEnabled(m_ui->lstImport->count() > 0);
}

int TfrmFilterFile::Version(TPage page) const
{
    const QComboBox* box = page == pgExport ? m_ui->cboExportVersion : m_ui->cboImportVersion;
    bool ok = false;
    const int version = box->currentText().trimmed().toInt(&ok);
    // Worked values: " 3 " gives 3, while "", "0" or "abc" give 1.
    return ok && version > 0 ? version : 1; // an empty choice means 1
}

bool TfrmFilterFile::ExportChecked()
{
    const TVelFilters& filters = m_system.Filters();
    if (!AnyChecked(*m_ui->lstExport))
        return false;
    TFileRequest request;
    request.Caption = QStringLiteral("Export Filters");
    request.Folder = QFileInfo(m_exportFile).absolutePath();
    request.Proposed = m_exportFile;
    request.Filter = kFileFilter;
    request.DefaultSuffix = QStringLiteral("mflt");
    const QString path = ChooseFileToWrite(this, request);
    if (path.isEmpty())
        return false;
    // When RunEditorAction reports failure, the path is not remembered and no summary is shown.
    const bool written = RunEditorAction([&] {
        // The lock covers both the id lookup in Checked and the writing, so the filters written
        // are the ones found.
        TReadLock lock(filters);
        TFilterFile().Export(path, Checked(*m_ui->lstExport, filters), Version(pgExport));
    });
    if (!written)
        return false;
    m_exportFile = path;
    MessageBoxes().Info(TFilterFile::ExportSummary(path));
    return true;
}

bool TfrmFilterFile::FindImportFile()
{
    TFileRequest request;
    request.Caption = QStringLiteral("Import Filters");
    request.Folder = QFileInfo(m_importFile).absolutePath();
    request.Proposed = m_importFile;
    request.Filter = kFileFilter;
    request.DefaultSuffix = QStringLiteral("mflt");
    const QString path = FileChooser().OpenFile(this, request);
    if (path.isEmpty())
        return false;
    // The chosen path is remembered even when reading it fails, so the next Find starts in that
    // folder.
    m_importFile = path;
    TFilterFile file;
    const bool read = file.Import(path, *m_imported);
    if (!read) {
        // The scratch list is cleared on failure so the import list shows nothing from the file
        // that could not be read.
        m_imported->Clear();
        MessageBoxes().Error(file.GetErrorText());
    } else if (m_ui->cboImportVersion->findText(file.GetVersion()) >= 0) {
        m_ui->cboImportVersion->setCurrentText(file.GetVersion());
    }
    FillImportList();
    UpdateButtons();
    return read;
}

bool TfrmFilterFile::ImportChecked()
{
    if (!AnyChecked(*m_ui->lstImport))
        return false;
    QStringList names;
    QStringList renames;
    const bool added = RunEditorAction([&] {
        // The checked filters come from the scratch list; renames receives the names AddImported
        // reports for ImportSummary.
        names = TFilterFile::AddImported(m_system.Filters(), Checked(*m_ui->lstImport, *m_imported),
                                         &renames);
    });
    if (!added)
        return false;
    MessageBoxes().Info(TFilterFile::ImportSummary(m_importFile, names, renames));
    // The export list is refilled so that filters just added to the system list can be exported
    // and viewed.
    FillExportList();
    UpdateButtons();
    return true;
}

void TfrmFilterFile::ViewSelected(TPage page)
{
    const QListWidget& list = page == pgExport ? ExportList() : ImportList();
    // View works on the current row, not on the checked rows, and does nothing when no row is
    // current.
    const QListWidgetItem* item = list.currentItem();
    if (!item)
        return;
    // The page decides the lookup list: the system filters for export, the scratch list read from
    // the file for import.
    const TVelFilters& filters = page == pgExport ? m_system.Filters() : *m_imported;
    if (const TVelFilter* filter = filters.FindFilter(item->data(Qt::UserRole).toInt()))
        ShowSummary(this, *filter);
}

void TfrmFilterFile::done(int result)
{
    // Storing the paths here covers closing by the Close button, which calls accept(), and by the
    // other ways that end in done().
    TDataAccess::WriteString(kFiles, QStringLiteral("ExportFile"), m_exportFile);
    TDataAccess::WriteString(kFiles, QStringLiteral("ImportFile"), m_importFile);
    QDialog::done(result);
}

} // namespace tarvex
