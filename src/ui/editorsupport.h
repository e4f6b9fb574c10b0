#pragma once
// What every editor dialog does the same way: a user action that fails with one of the
// system's own errors shows it in the error box, and leaving with unsaved changes asks first.

#include <QString>
#include <functional>

namespace tarvex {

// Runs the action; an EVelException is shown in the error box and gives false.
bool RunEditorAction(const std::function<void()>& action);

enum class TUnsavedChoice { Save, Discard, Stay };

// Asks "Do you want to save the changes to <what>?" with Yes, No and Cancel.
TUnsavedChoice AskUnsavedChanges(const QString& what);

} // namespace tarvex
