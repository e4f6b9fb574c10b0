#pragma once
// What every editor dialog does the same way: a user action that fails with one of the
// system's own errors shows it in the error box, and leaving with unsaved changes asks first.

#include "store/settinglimits.h"

#include <QString>
#include <functional>

class QWidget;
class QSpinBox;

namespace tarvex {

// The window dialogs open over when no other window of the program is active (the main
// window registers itself; nullptr clears it). While an owner is set, modal windows that have
// a parent are modal to their own windows only, so that alert popups stay usable while any
// dialog is open.
void SetDialogOwner(QWidget* owner);
// The window a dialog opens over: the dialog open now, else the active window (never an alert
// popup), else the dialog owner.
QWidget* DialogParent();

// Runs the action; an EVelException is shown in the error box and gives false.
bool RunEditorAction(const std::function<void()>& action);

enum class TUnsavedChoice { Save, Discard, Stay };

// Asks "Do you want to save the changes to <what>?" with Yes, No and Cancel.
TUnsavedChoice AskUnsavedChanges(const QString& what);

// Before the user leaves pending changes: asks, and on Yes saves them. True when the caller may
// go on (nothing pending, changes discarded, or saved); false when the user stays or the save
// failed.
bool SettleUnsavedChanges(bool pending, const QString& what, const std::function<bool()>& save);

// Gives the spin box the range of its settings key: the loader checks the file against the
// same range.
void ApplyLimit(QSpinBox& box, const TSettingLimit& limit);

} // namespace tarvex
