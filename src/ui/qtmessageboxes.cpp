#include "ui/qtmessageboxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace tarvex {

TBoxAnswer TQtMessageBoxes::Show(TBoxKind kind, const QString& text, int timeoutMs)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(BoxCaption(kind));
    box.setText(text);
    switch (kind) {
    case TBoxKind::Error:
        box.setIcon(QMessageBox::Critical);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case TBoxKind::Warning:
        box.setIcon(QMessageBox::Warning);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case TBoxKind::Info:
        box.setIcon(QMessageBox::Information);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case TBoxKind::Confirm:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case TBoxKind::Delete:
        box.setIcon(QMessageBox::Information);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    }
    // Only boxes that merely inform may close by themselves.
    if (timeoutMs > 0 && (kind == TBoxKind::Error || kind == TBoxKind::Warning || kind == TBoxKind::Info))
        QTimer::singleShot(timeoutMs, &box, &QMessageBox::accept);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return TBoxAnswer::Yes;
    case QMessageBox::No:
        return TBoxAnswer::No;
    case QMessageBox::Cancel:
        return TBoxAnswer::Cancel;
    default:
        return TBoxAnswer::Ok;
    }
}

} // namespace tarvex
