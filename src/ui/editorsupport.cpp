#include "ui/editorsupport.h"

#include <QSpinBox>

#include "core/exceptions.h"
#include "core/messageboxes.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace tarvex {

namespace {

QPointer<QWidget>& DialogOwner()
{
    static QPointer<QWidget> owner;
    return owner;
}

// Turns every application-modal window that has a parent (QDialog::exec, message boxes, file
// and input dialogs) into one modal to its own windows only, just before it appears: an
// application-modal one would block the alert popups, which are windows of their own.
class TWindowModality : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && widget->parentWidget() &&
                widget->windowModality() == Qt::ApplicationModal) {
                widget->setWindowModality(Qt::WindowModal);
                // The native window was made application-modal already; it is not shown yet.
                if (QWindow* handle = widget->windowHandle())
                    handle->setModality(Qt::WindowModal);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void SetDialogOwner(QWidget* owner)
{
    static QPointer<TWindowModality> modality; // owned by the application object
    if (!modality)
        modality = new TWindowModality(qApp);
    DialogOwner() = owner;
    if (owner)
        qApp->installEventFilter(modality);
    else
        qApp->removeEventFilter(modality);
}

QWidget* DialogParent()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    QWidget* active = QApplication::activeWindow();
    if (active && active->windowType() != Qt::Tool)
        return active;
    return DialogOwner();
}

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
