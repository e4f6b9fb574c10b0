#include "ui/editorsupport.h"

#include <QSpinBox>

#include "core/exceptions.h"
#include "core/messageboxes.h"

namespace tarvex {

bool RunEditorAction(const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (const EVelException& e) {
        MessageBoxes().Error(e.Message());
        return false;
    }
}

TUnsavedChoice AskUnsavedChanges(const QString& what)
{
    switch (MessageBoxes().Confirm(
        QStringLiteral("Do you want to save the changes to %1?").arg(what))) {
    case TBoxAnswer::Yes:
        return TUnsavedChoice::Save;
    case TBoxAnswer::No:
        return TUnsavedChoice::Discard;
    default:
        return TUnsavedChoice::Stay;
    }
}

bool SettleUnsavedChanges(bool pending, const QString& what, const std::function<bool()>& save)
{
    if (!pending)
        return true;
    switch (AskUnsavedChanges(what)) {
    case TUnsavedChoice::Save:
        return save();
    case TUnsavedChoice::Discard:
        return true;
    case TUnsavedChoice::Stay:
        break;
    }
    return false;
}

void ApplyLimit(QSpinBox& box, const TSettingLimit& limit)
{
    box.setRange(limit.Min, limit.Max);
}

} // namespace tarvex
