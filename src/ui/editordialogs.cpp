/*
 * Holds the single shared table of installed dialogs, created on first use.
 */
#include "ui/editordialogs.h"

namespace tarvex {

TEditorDialogs& EditorDialogs()
{
    static TEditorDialogs dialogs;
    return dialogs;
}

} // namespace tarvex
