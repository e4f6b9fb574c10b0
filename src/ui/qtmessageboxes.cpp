/*
 * Shows the program's message boxes with QMessageBox. Box kinds and button sets map to Qt icons
 * and buttons, and Exec runs the box modally and maps the pressed button back to a TBoxAnswer.
 */
#include "ui/qtmessageboxes.h"

#include "ui/editorsupport.h"

#include <QMessageBox>
#include <QTimer>

namespace tarvex {

namespace {

QMessageBox::Icon IconOf(TBoxKind kind)
{
    switch (kind) {
    case TBoxKind::Error:
        return QMessageBox::Critical;
    case TBoxKind::Warning:
        return QMessageBox::Warning;
    case TBoxKind::Confirm:
        return QMessageBox::Question;
    case TBoxKind::Info:
    // Plain information and delete questions share the information icon.
    case TBoxKind::Delete:
        break;
    }
    return QMessageBox::Information;
}

QMessageBox::StandardButtons ButtonsOf(TBoxButtons buttons)
{
    switch (buttons) {
    case TBoxButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case TBoxButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case TBoxButtons::Ok:
        break;
    }
    return QMessageBox::Ok;
}

TBoxButtons ButtonsOf(TBoxKind kind)
{
    switch (kind) {
    case TBoxKind::Confirm:
        return TBoxButtons::YesNoCancel;
    case TBoxKind::Delete:
        return TBoxButtons::YesNo;
    // Kinds other than Confirm and Delete only inform, so they get a lone Ok.
    default:
        return TBoxButtons::Ok;
    }
}

TBoxAnswer Exec(TBoxKind kind, const QString& caption, const QString& text, TBoxButtons buttons,
                int timeoutMs)
{
    // Modal to the windows under it only: alert popups must stay usable while a box is open.
    QMessageBox box(DialogParent());
    // Without a parent window, the box falls back to blocking the whole application.
    box.setWindowModality(box.parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    box.setWindowTitle(caption);
    box.setText(text);
    box.setIcon(IconOf(kind));
    box.setStandardButtons(ButtonsOf(buttons));
    // Only boxes that merely inform may close by themselves.
    if (timeoutMs > 0 && buttons == TBoxButtons::Ok)
        QTimer::singleShot(timeoutMs, &box, &QMessageBox::accept);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return TBoxAnswer::Yes;
    case QMessageBox::No:
        return TBoxAnswer::No;
    case QMessageBox::Cancel:
        return TBoxAnswer::Cancel;
    // Ok and the timer's accept both end here as Ok.
    default:
        return TBoxAnswer::Ok;
    }
}

} // namespace

TBoxAnswer TQtMessageBoxes::Show(TBoxKind kind, const QString& text, int timeoutMs)
{
    // Caption and buttons both follow from the kind; ShowCaptioned lets the caller choose them.
    return Exec(kind, BoxCaption(kind), text, ButtonsOf(kind), timeoutMs);
}

TBoxAnswer TQtMessageBoxes::ShowCaptioned(TBoxKind kind, const QString& caption,
                                          const QString& text, TBoxButtons buttons, int timeoutMs)
{
    return Exec(kind, caption, text, buttons, timeoutMs);
}

} // namespace tarvex
