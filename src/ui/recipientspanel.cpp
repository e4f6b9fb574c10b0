/*
 * Edits a working copy of one owner's recipient list and hands it back to the owner only through
 * Apply. m_list is the copy every command and field changes, and m_original is the copy HasChanges
 * compares it with; both are rebuilt by Setup and Load. Fill rebuilds the list widget from m_list,
 * and ShowSelected loads the selected recipient into the subject, format and usage fields, whose
 * signals then write user edits back to that recipient. While widgets are filled by code,
 * m_filling is set so those signals neither write back nor move the tag target. Tag insertion goes
 * to whichever text field last had focus or a cursor move.
 */
#include "ui/recipientspanel.h"

#include "core/exceptions.h"
#include "core/messageboxes.h"
#include "core/textutils.h"
#include "ui/editorsupport.h"
#include "ui_recipientspanel.h"

#include <QEvent>
#include <QInputDialog>
#include <algorithm>

namespace tarvex {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Linear scan comparing addresses with SameTextAscii; gives the first match, or nullptr when no
// entry has the address.
const TOutMsg* FindAddress(const TOutMsgList& list, const QString& address)
{
    for (int i = 0; i < list.Count(); ++i) {
        if (SameTextAscii(list.Item(i)->Address(), address))
            return list.Item(i);
    }
    return nullptr;
}

} // namespace

bool ConfirmDeleteOf(const TVelObject& object)
{
    // The type name goes through SentenceCase because it starts the sentence, and kCrLf puts the
    // question on its own line.
    return ConfirmDelete(QStringLiteral("%1 \"%2\" will be removed permanently.%3Delete anyway?")
                             .arg(SentenceCase(object.TypeName()), object.Name(), kCrLf));
}

std::unique_ptr<TOutMsgList> MakeOutMsgList(int kind, int ownerId, int ownerKind)
{
    // Any kind other than omkEmail and omkSMS gets a page list, so an unknown kind is not refused.
    switch (kind) {
    case omkEmail:
        return std::make_unique<TEmailList>(ownerId, ownerKind);
    case omkSMS:
        return std::make_unique<TSMSList>(ownerId, ownerKind);
    default:
        return std::make_unique<TPageList>(ownerId, ownerKind);
    }
}

// The placeholder lists keep m_list non-null from the start; Setup, called at the end of the
// constructor, reads m_list->OwnerId().
TRecipientsPanel::TRecipientsPanel(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::TRecipientsPanel>()),
      m_list(MakeOutMsgList(omkEmail, 1, okFilter)),
      m_original(MakeOutMsgList(omkEmail, 1, okFilter))
{
    m_ui->setupUi(this);
    // Until the user enters a field, tags go into the format text.
    m_tagTarget = m_ui->txtFormat;
    // Both fields are filtered so that eventFilter sees their FocusIn and retargets tag insertion.
    m_ui->edtSubject->installEventFilter(this);
    m_ui->txtFormat->installEventFilter(this);

    // Tags go into the text field the user was in last.
    connect(m_ui->edtSubject, &QLineEdit::cursorPositionChanged, this, [this] {
        // ShowSelected's setText moves the cursor; without the m_filling check, loading a
        // recipient would move the tag target.
        if (!m_filling)
            m_tagTarget = m_ui->edtSubject;
    });
    connect(m_ui->txtFormat, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (!m_filling)
            m_tagTarget = m_ui->txtFormat;
    });
    // During Fill this call returns at once, because m_filling is set while the rows are rebuilt.
    connect(m_ui->lstRecipients, &QListWidget::currentRowChanged, this, [this] { ShowSelected(); });
    connect(m_ui->btnAdd, &QPushButton::clicked, this, &TRecipientsPanel::AskAdd);
    connect(m_ui->btnChange, &QPushButton::clicked, this, &TRecipientsPanel::AskChange);
    connect(m_ui->btnDelete, &QPushButton::clicked, this, [this] { DeleteRecipient(); });
    connect(m_ui->btnInsertTag, &QPushButton::clicked, this, &TRecipientsPanel::InsertTag);
    connect(m_ui->btnTest, &QPushButton::clicked, this, &TRecipientsPanel::ShowTest);
    // The editor text passes through FormatFromEditor before it is stored, the inverse of the
    // FormatToEditor used when ShowSelected loads it.
    connect(m_ui->txtFormat, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_filling && Selected())
            Selected()->SetFormatStr(FormatFromEditor(m_ui->txtFormat->toPlainText()));
    });
    connect(m_ui->edtSubject, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_filling && Selected())
            Selected()->SetSubject(text);
    });
    // Usage slot 0 is what FilterHitOn reads back in ShowSelected.
    connect(m_ui->chkFilterHit, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_filling && Selected())
            Selected()->SetUsage(0, on);
    });
    // Usage slot 1 is what OccurrenceHitOn reads back in ShowSelected.
    connect(m_ui->chkOccurrenceHit, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_filling && Selected())
            Selected()->SetUsage(1, on);
    });
    // Sets the widgets for the default kind with no preview, so the Test button stays disabled
    // until an owner supplies one.
    Setup(omkEmail, okFilter, {});
}

TRecipientsPanel::~TRecipientsPanel()
{
    // m_test is a QPointer and the window deletes itself on close, so a window the user already
    // closed leaves a null pointer here and nothing is deleted twice.
    delete m_test;
}

// Replaces both lists with empty ones of the new kind, so recipients loaded before are dropped;
// Load must follow Setup.
void TRecipientsPanel::Setup(int kind, int ownerKind, TPreviewSource preview)
{
    m_kind = kind;
    m_ownerKind = ownerKind;
    m_preview = std::move(preview);
    // The usage switches are shown only for filter owners.
    const bool usage = ownerKind == okFilter;
    m_ui->chkFilterHit->setVisible(usage);
    m_ui->chkOccurrenceHit->setVisible(usage);
    // Only e-mail recipients have a subject.
    const bool subject = kind == omkEmail;
    m_ui->lblSubject->setVisible(subject);
    m_ui->edtSubject->setVisible(subject);
    m_ui->cmbTags->clear();
    if (m_preview) {
        // The tag names come from a source built once here; a null source leaves the tag box
        // empty.
        if (const std::unique_ptr<TTagSource> source = m_preview(OutMsgKindWord(kind)))
            m_ui->cmbTags->addItems(source->TagNames());
    }
    // The owner id carries over from the current list: the constructor's placeholder 1, or the
    // last loaded list's.
    m_list = MakeOutMsgList(kind, m_list->OwnerId(), ownerKind);
    m_original = MakeOutMsgList(kind, m_list->OwnerId(), ownerKind);
    // Selecting -1 leaves no row current, so UpdateButtons disables every editing control.
    Fill(-1);
}

void TRecipientsPanel::Load(const TOutMsgList& list)
{
    // The lists take the panel's kind, not the loaded list's, so Setup must already match the list
    // being loaded.
    m_list = MakeOutMsgList(m_kind, list.OwnerId(), list.OwnerKind());
    m_list->CopyFrom(list);
    m_original = MakeOutMsgList(m_kind, list.OwnerId(), list.OwnerKind());
    // Two separate copies: edits to m_list leave m_original as loaded, which HasChanges relies on.
    m_original->CopyFrom(list);
    // With an empty list, Fill clamps 0 to Count() - 1 = -1, so no row is selected.
    Fill(0);
}

bool TRecipientsPanel::HasChanges() const
{
    // Equals does the comparison, so undoing an edit by hand counts as no change.
    return !m_list->Equals(*m_original);
}

bool TRecipientsPanel::Validate()
{
    // Every address was checked when it was typed; the texts are free.
    return true;
}

// Walks backwards so that removing an item does not shift the indexes still to be visited.
void TRecipientsPanel::Apply(TOutMsgList& target) const
{
    // A recipient that is gone, or gone and added again, loses its stored row first so that
    // the owner's save can insert the new one.
    for (int i = target.Count() - 1; i >= 0; --i) {
        TOutMsg* current = target.Item(i);
        const TOutMsg* kept = FindAddress(*m_list, current->Address());
        // A recipient kept under the same address and not marked new keeps its stored row;
        // CopyFrom below brings it up to date.
        if (kept && !kept->IsNew())
            continue;
        // A never-stored entry is only taken out of the list; a stored one goes through Delete so
        // its row is removed.
        if (current->IsNew())
            target.Remove(current);
        else
            target.Delete(current, false);
    }
    // After the pruning, the target takes every entry of the working copy, including the new ones.
    target.CopyFrom(*m_list);
}

bool TRecipientsPanel::AddRecipient(const QString& address)
{
    // CheckOutMsgAddress gives an empty string for an acceptable address, otherwise the reason
    // shown to the user.
    const QString problem = CheckOutMsgAddress(m_kind, address);
    if (!problem.isEmpty()) {
        MessageBoxes().Error(problem);
        return false;
    }
    // AddNew runs inside RunEditorAction, whose result decides success; on success the list is
    // refilled with its last row selected.
    const bool added = RunEditorAction([&] { m_list->AddNew(address); });
    if (added)
        Fill(m_list->Count() - 1);
    return added;
}

bool TRecipientsPanel::ChangeAddress(const QString& address)
{
    // An address equal to the current one, compared exactly, is no change; one differing only in
    // case goes on to the checks.
    TOutMsg* selected = Selected();
    if (!selected || address == selected->Address())
        return false;
    const QString problem = CheckOutMsgAddress(m_kind, address);
    if (!problem.isEmpty()) {
        MessageBoxes().Error(problem);
        return false;
    }
    // The index is taken before the list is rebuilt, because `selected` belongs to the list being
    // replaced.
    const int index = m_list->IndexOf(selected);
    return RunEditorAction([&] {
        // The changed recipient keeps its place and texts; under its new address it is a new
        // one, and Apply removes the old row.
        std::unique_ptr<TOutMsgList> changed =
            MakeOutMsgList(m_kind, m_list->OwnerId(), m_list->OwnerKind());
        // The rebuilt list keeps every recipient in its original order.
        for (int i = 0; i < m_list->Count(); ++i) {
            const TOutMsg* source = m_list->Item(i);
            if (i != index) {
                // A clash with another recipient throws inside RunEditorAction; `changed` is then
                // discarded and m_list is untouched.
                if (SameTextAscii(source->Address(), address)) {
                    // The probe only supplies the list's duplicate message for the new address.
                    std::unique_ptr<TOutMsg> probe =
                        TOutMsg::Create(m_kind, m_list->OwnerId(), address);
                    throw EVelDuplicateObject(m_list->DuplicateText(*probe));
                }
                // Every other recipient is copied as it stands into the new list.
                changed->AddNew(source->Address())->CopyFrom(*source);
                continue;
            }
            TOutMsg* renamed = changed->AddNew(address);
            renamed->CopyFrom(*source);
            // The renamed entry gets the flags marking it new, so Apply's FindAddress finds no
            // stored twin and the old row is deleted.
            renamed->SetFlags(true, false);
        }
        // m_list is replaced only after the whole loop has run without a duplicate.
        m_list = std::move(changed);
        Fill(index);
    });
}

bool TRecipientsPanel::DeleteRecipient()
{
    TOutMsg* selected = Selected();
    if (!selected)
        return false;
    // The index is taken before Remove, while `selected` is still in the list.
    const int index = m_list->IndexOf(selected);
    // The list's own confirmation, but the stored row goes only when the owner applies: a
    // cancelled editor must leave the owner's recipients and their rows as they were.
    if (!ConfirmDeleteOf(*selected))
        return false;
    m_list->Remove(selected);
    // Keeps the selection at the same place: deleting row 2 of 3 selects row 1, deleting the only
    // row gives -1.
    Fill(std::min(index, m_list->Count() - 1));
    return true;
}

void TRecipientsPanel::SelectRecipient(int index)
{
    m_ui->lstRecipients->setCurrentRow(index);
}

void TRecipientsPanel::ShowTest()
{
    // Needs both a selected recipient and a preview source; without either, nothing opens.
    const TOutMsg* selected = Selected();
    if (!selected || !m_preview)
        return;
    // A new source is asked for on each test, so the preview reflects the owner's fields as they
    // are now.
    const std::unique_ptr<TTagSource> source = m_preview(OutMsgKindWord(m_kind));
    if (!source)
        return;
    QStringList lines;
    Expand(selected->FormatStr(), *source, lines);
    QStringList subject;
    // The subject is expanded only for e-mail, and its lines are joined with spaces into one line.
    if (m_kind == omkEmail)
        Expand(selected->Subject(), *source, subject);
    // Only one preview window is open at a time: the previous one, if still open, is deleted
    // first.
    delete m_test;
    // Parented to the panel's top-level window, so it closes with the editor.
    m_test = new TfrmFormatTest(window(), FormatTestCaption(m_ownerKind, m_kind), lines,
                                subject.join(QLatin1Char(' ')), m_kind == omkEmail);
    m_test->setAttribute(Qt::WA_DeleteOnClose);
    m_test->show();
}

void TRecipientsPanel::Fill(int select)
{
    // While the rows are rebuilt, the row-change signals reach ShowSelected, which returns at
    // once.
    m_filling = true;
    m_ui->lstRecipients->clear();
    for (int i = 0; i < m_list->Count(); ++i)
        m_ui->lstRecipients->addItem(m_list->Item(i)->Address());
    m_filling = false;
    // A selection past the end falls back to the last row, or to -1 when the list is empty.
    if (select >= m_list->Count())
        select = m_list->Count() - 1;
    m_ui->lstRecipients->setCurrentRow(select);
    // Called explicitly because setCurrentRow emits no signal when the row does not change, for
    // example -1 to -1.
    ShowSelected();
}

void TRecipientsPanel::ShowSelected()
{
    // Guards against re-entry: the setters below fire the field signals, which must not write
    // back.
    if (m_filling)
        return;
    m_filling = true;
    const TOutMsg* selected = Selected();
    m_ui->chkFilterHit->setChecked(selected && selected->FilterHitOn());
    m_ui->chkOccurrenceHit->setChecked(selected && selected->OccurrenceHitOn());
    m_ui->edtSubject->setText(selected ? selected->Subject() : QString());
    m_ui->txtFormat->setPlainText(selected ? FormatToEditor(selected->FormatStr()) : QString());
    m_filling = false;
    UpdateButtons();
}

void TRecipientsPanel::UpdateButtons()
{
    // Every editing control depends on a selected recipient; Test also needs a preview source.
    const bool selected = Selected() != nullptr;
    for (QWidget* widget :
         {static_cast<QWidget*>(m_ui->btnChange), static_cast<QWidget*>(m_ui->btnDelete),
          static_cast<QWidget*>(m_ui->chkFilterHit), static_cast<QWidget*>(m_ui->chkOccurrenceHit),
          static_cast<QWidget*>(m_ui->edtSubject), static_cast<QWidget*>(m_ui->txtFormat),
          static_cast<QWidget*>(m_ui->cmbTags), static_cast<QWidget*>(m_ui->btnInsertTag)})
        widget->setEnabled(selected);
    m_ui->btnTest->setEnabled(selected && bool(m_preview));
}

TOutMsg* TRecipientsPanel::Selected() const
{
    // Returns whatever Item gives for currentRow, which is -1 with no row selected; callers test
    // the result for null.
    return m_list->Item(m_ui->lstRecipients->currentRow());
}

void TRecipientsPanel::AskAdd()
{
    const QString label = QStringLiteral("New %1:").arg(OutMsgAddressLabel(m_kind));
    QString address;
    // A refused address comes back in the box for correction, until it is added or cancelled.
    for (;;) {
        bool ok = false;
        address = QInputDialog::getText(this, QStringLiteral("Add %1").arg(OutMsgTypeName(m_kind)),
                                        label, QLineEdit::Normal, address, &ok)
                      .trimmed();
        // Cancel ends the loop, and so does a successful add.
        if (!ok || AddRecipient(address))
            return;
    }
}

void TRecipientsPanel::AskChange()
{
    const TOutMsg* selected = Selected();
    if (!selected)
        return;
    QString address = selected->Address();
    for (;;) {
        bool ok = false;
        address = QInputDialog::getText(
                      this, QStringLiteral("Change %1").arg(OutMsgTypeName(m_kind)),
                      QStringLiteral("%1:").arg(SentenceCase(OutMsgAddressLabel(m_kind))),
                      QLineEdit::Normal, address, &ok)
                      .trimmed();
        // Leaving the address as it was counts as done, without an error.
        if (!ok || address == selected->Address() || ChangeAddress(address))
            return;
    }
}

void TRecipientsPanel::InsertTag()
{
    const QString tag = m_ui->cmbTags->currentText();
    if (tag.isEmpty())
        return;
    // The subject takes the tag only if it was the last target and is shown; otherwise, as for
    // non-e-mail kinds, the format text does.
    if (m_tagTarget == m_ui->edtSubject && !m_ui->edtSubject->isHidden())
        m_ui->edtSubject->insert(TagText(tag));
    else
        m_ui->txtFormat->insertPlainText(TagText(tag));
    // Focus returns to the last target so typing continues where the user was.
    m_tagTarget->setFocus();
}

bool TRecipientsPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Only the two text fields install this filter, so the cast always sees one of them.
    if (event->type() == QEvent::FocusIn)
        m_tagTarget = static_cast<QWidget*>(watched);
    return QWidget::eventFilter(watched, event);
}

} // namespace tarvex
