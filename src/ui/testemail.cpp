/*
 * Collects an address and a list of attachment paths and hands them to the e-mail sender's
 * SendTestEmail. The attachments exist only as the list widget's items: Attachments() reads them
 * back, and AddAttachment skips a path that is already listed. Send checks the address and may
 * store it as the sender's address 0. It then queues the e-mail with a result callback that
 * captures nothing, and closes the dialog once the e-mail is queued.
 */
#include "ui/testemail.h"

#include "core/messageboxes.h"
#include "notify/email.h"
#include "store/folders.h"
#include "ui/editorsupport.h"
#include "ui/formposition.h"
#include "ui_testemail.h"

#include <QFileDialog>

namespace tarvex {

TfrmTestEmail::TfrmTestEmail(TVelEmail& sender, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmTestEmail>()), m_sender(sender)
{
    m_ui->setupUi(this);
    RememberPosition(this);
    m_ui->lblAttachments->setBuddy(m_ui->lstAttachments);
    // The field is filled with the sender's address 0; SetShownSettings replaces it with the
    // administrator address of the shown settings.
    m_ui->edtAddress->setText(sender.GetAddress(0));
    m_ui->btnSend->setDefault(true);
    // Extended selection lets RemoveAttachment delete several entries at once.
    m_ui->lstAttachments->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(m_ui->btnSend, &QPushButton::clicked, this, &TfrmTestEmail::Send);
    connect(m_ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->btnAdd, &QPushButton::clicked, this, &TfrmTestEmail::ChooseAttachments);
    connect(m_ui->btnRemove, &QPushButton::clicked, this, &TfrmTestEmail::RemoveAttachment);
}

TfrmTestEmail::~TfrmTestEmail() = default;

void TfrmTestEmail::SetAddress(const QString& address)
{
    m_ui->edtAddress->setText(address);
}

QString TfrmTestEmail::Address() const
{
    // The text is trimmed, so surrounding spaces neither fail the check nor get stored.
    return m_ui->edtAddress->text().trimmed();
}

void TfrmTestEmail::SetShownSettings(const TEmailShownSettings& shown)
{
    m_shown = shown;
    SetAddress(shown.Settings.AdminAddress);
}

void TfrmTestEmail::AddAttachment(const QString& path)
{
    // The comparison is exact and case-sensitive, so the same file spelled with different case is
    // listed twice.
    if (!Attachments().contains(path))
        m_ui->lstAttachments->addItem(path);
}

QStringList TfrmTestEmail::Attachments() const
{
    QStringList paths;
    for (int i = 0; i < m_ui->lstAttachments->count(); ++i)
        paths << m_ui->lstAttachments->item(i)->text();
    return paths;
}

bool TfrmTestEmail::Send()
{
    const QString address = Address();
    if (!address.contains(QLatin1Char('@')) || !address.contains(QLatin1Char('.'))) {
        MessageBoxes().Error(
            QStringLiteral("\"%1\" is not properly formated email address").arg(address));
        m_ui->edtAddress->setFocus();
        return false;
    }
    qint64 id = 0;
    const bool queued = RunEditorAction([&] {
        // Without shown settings the address becomes the sender's address 0 and is saved. With
        // shown settings the stored settings stay untouched.
        if (!m_shown) {
            m_sender.SetAddress(0, address);
            m_sender.SaveIfModified();
        }
        // The dialog is gone when the result comes back: the handler needs nothing of it.
        id = m_sender.SendTestEmail(
            address, Attachments(),
            [](bool success, const QString& text) {
                if (success)
                    MessageBoxes().Info(text);
                else
                    MessageBoxes().Error(text);
            },
            m_shown ? &*m_shown : nullptr);
    });
    if (!queued)
        return false;
    accept();
    // Returns false for an id of 0, although the dialog has already been closed.
    return id != 0;
}

void TfrmTestEmail::ChooseAttachments()
{
    const QStringList paths = QFileDialog::getOpenFileNames(
        this, QStringLiteral("Attachments"), AppFolder(QStringLiteral("Reports")),
        QStringLiteral("CSV Files (*.csv);;Any File (*)"));
    for (const QString& path : paths)
        AddAttachment(path);
}

void TfrmTestEmail::RemoveAttachment()
{
    // Deleting an item removes it from the list widget, so Attachments() no longer returns it.
    qDeleteAll(m_ui->lstAttachments->selectedItems());
}

} // namespace tarvex
