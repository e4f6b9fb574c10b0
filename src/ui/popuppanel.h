#pragma once
// The popup definition (TPopAlert) of a filter or an alarm as a page of the owner's editor:
// switch, title, size, colours, font, flashing, time-out, the text's format string with tag
// insertion, and a test popup expanded against the owner's preview source.
//
// Use from an owner dialog:
//   panel->Setup(okFilter, preview);      // once
//   panel->Load(filter.PopAlert());       // whenever the owner is (re)shown
//   panel->HasChanges();                  // for the unsaved-changes question
//   if (panel->Validate()) {              // shows its own message and focuses the field
//       TWriteLock lock(list); panel->Apply(filter.PopAlert()); filter.Save();
//   }

#include "filtering/filterrules.h"
#include "filtering/popalert.h"
#include "notify/outmsg.h"
#include "ui/formattestform.h"

#include <QWidget>
#include <memory>

namespace Ui {
class TPopupPanel;
}

namespace tarvex {

class TAlertPopups;

class TPopupPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int MinFlashInterval = TFilterRules::MinFlashInterval;
    static constexpr int MaxFlashInterval = TFilterRules::MaxFlashInterval;
    static constexpr int MaxTimeout = TFilterRules::MaxPopupTimeout;

    explicit TPopupPanel(QWidget* parent = nullptr);
    ~TPopupPanel() override;

    // The owner kind (okFilter or okAlarm; only filters choose the kinds of hit that show the
    // popup) and what the test popup expands against.
    void Setup(int ownerKind, TPreviewSource preview);

    void Load(const TPopAlert& popup);
    bool HasChanges() const;
    bool Validate();
    // Writes the edits into the target (the owner's popup, under the owner's lock).
    void Apply(TPopAlert& target) const;

    // Shows a popup with the current settings, its text expanded against the preview source;
    // test popups close with the panel.
    void ShowTestPopup();
    const TAlertPopups& TestPopups() const { return *m_popups; }

private:
    void WriteTo(TPopAlert& popup) const;
    void UpdateState();
    void InsertTag();

    std::unique_ptr<Ui::TPopupPanel> m_ui;
    int m_ownerKind = okFilter;
    TPreviewSource m_preview;
    std::unique_ptr<TPopAlert> m_original;
    std::unique_ptr<TAlertPopups> m_popups;
};

// Whether two definitions show the same popup (everything but the owner, lines and flags).
bool SamePopupSettings(const TPopAlert& a, const TPopAlert& b);

} // namespace tarvex
