#pragma once
// The recipients of one kind (e-mail, pager or mobile) of a filter, an alarm or a report, as a
// page of the owner's editor. The panel edits its own copy of the owner's list; nothing reaches
// the owner or the database before Apply.
//
// Use from an owner dialog:
//   panel->Setup(omkEmail, okFilter, preview);  // once
//   panel->Load(filter.EmailList());           // whenever the owner is (re)shown
//   panel->HasChanges();                       // for the unsaved-changes question
//   if (panel->Validate()) {                   // shows its own message and focuses the field
//       TWriteLock lock(list); panel->Apply(filter.EmailList()); filter.Save();
//       panel->Load(filter.EmailList());
//   }

#include "notify/outmsg.h"
#include "ui/formattestform.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace Ui {
class TRecipientsPanel;
}

class QPlainTextEdit;

namespace tarvex {

class TRecipientsPanel : public QWidget {
    Q_OBJECT
public:
    explicit TRecipientsPanel(QWidget* parent = nullptr);
    ~TRecipientsPanel() override;

    // The kind of recipient (TOutMsgKind), the owner kind (okFilter, okAlarm, okReport) and what
    // previews expand against; the tags offered for insertion are the preview source's. Only
    // filter recipients show the filter-hit and traffic-monitor switches, only e-mail ones a
    // subject.
    void Setup(int kind, int ownerKind, TPreviewSource preview);
    int Kind() const { return m_kind; }

    // Takes a copy of the list to edit.
    void Load(const TOutMsgList& list);
    bool HasChanges() const;
    // Whether the edits can be applied; shows the reason otherwise.
    bool Validate();
    // Makes the target (the owner's list, under the owner's lock) equal to the edits: the
    // stored rows of removed recipients are deleted, added and changed ones are marked so that
    // the owner's next Save stores them.
    void Apply(TOutMsgList& target) const;

    // The commands without their input boxes; each shows its error and gives false on refusal.
    bool AddRecipient(const QString& address);
    bool ChangeAddress(const QString& address);
    // Asks for confirmation.
    bool DeleteRecipient();
    void SelectRecipient(int index);
    // The working copy.
    const TOutMsgList& Recipients() const { return *m_list; }
    // Opens the preview window of the selected recipient; it closes with the panel.
    void ShowTest();
    TfrmFormatTest* TestWindow() const { return m_test; }

private:
    void Fill(int select);
    void ShowSelected();
    void UpdateButtons();
    TOutMsg* Selected() const;
    void AskAdd();
    void AskChange();
    void InsertTag();
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::unique_ptr<Ui::TRecipientsPanel> m_ui;
    int m_kind = omkEmail;
    int m_ownerKind = okFilter;
    TPreviewSource m_preview;
    std::unique_ptr<TOutMsgList> m_list;
    std::unique_ptr<TOutMsgList> m_original;
    QWidget* m_tagTarget = nullptr;
    QPointer<TfrmFormatTest> m_test;
    bool m_filling = false;
};

// The object list's delete question for the object ("Filter "Fire" will be removed
// permanently. Delete anyway?"), for editors that ask before they take a list's lock or that
// delete from a copy; true only for Yes.
bool ConfirmDeleteOf(const TVelObject& object);

// An empty in-memory list of the kind (TEmailList, TPageList or TSMSList).
std::unique_ptr<TOutMsgList> MakeOutMsgList(int kind, int ownerId, int ownerKind);

} // namespace tarvex
