/*
 * Routes every file choice through one replaceable chooser, which is a Qt file dialog unless
 * another has been installed. ChooseFileToWrite builds on that chooser's save choice: it adds the
 * default suffix and asks its own replace question, so every installed chooser gets the same
 * behaviour.
 */
#include "ui/filechooser.h"

#include "core/messageboxes.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace tarvex {

namespace {

// The built-in chooser: one modal QFileDialog per call, for opening and for saving alike.
class TDialogFileChooser : public TFileChooser {
public:
    QString OpenFile(QWidget* parent, const TFileRequest& request) override
    {
        return Run(parent, request, QFileDialog::AcceptOpen);
    }
    QString SaveFile(QWidget* parent, const TFileRequest& request) override
    {
        return Run(parent, request, QFileDialog::AcceptSave);
    }

private:
    static QString Run(QWidget* parent, const TFileRequest& request, QFileDialog::AcceptMode mode)
    {
        QFileDialog dialog(parent, request.Caption, request.Folder, request.Filter);
        dialog.setAcceptMode(mode);
        // Open accepts only a file that already exists, while save accepts any name, new or not.
        dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                           : QFileDialog::AnyFile);
        // The dialog's own overwrite question is off because ChooseFileToWrite asks after the
        // suffix is added, so the question names the final path.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setDefaultSuffix(request.DefaultSuffix);
        if (!request.Proposed.isEmpty())
            dialog.selectFile(request.Proposed);
        // Cancel, or an accept with no file selected, gives an empty string, which callers read as
        // cancelled.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        // Only the first selected file is returned, written with the platform's separators.
        return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    }
};

// The default chooser lives as long as the program, so restoring it needs no ownership.
TDialogFileChooser g_dialogChooser;
TFileChooser* g_chooser = &g_dialogChooser;

} // namespace

QString ChooseFileToWrite(QWidget* parent, const TFileRequest& request)
{
    QString path = FileChooser().SaveFile(parent, request);
    if (path.isEmpty())
        return path;
    // An installed chooser need not add the suffix the way the dialog does. For example, with
    // DefaultSuffix "csv", "report" becomes "report.csv", while "report.txt" stays as it is.
    if (QFileInfo(path).suffix().isEmpty() && !request.DefaultSuffix.isEmpty())
        path += QLatin1Char('.') + request.DefaultSuffix;
    // Any answer but Yes, including closing the box, cancels the whole choice; the dialog is not
    // shown again.
    if (QFileInfo::exists(path) &&
        MessageBoxes().ShowCaptioned(
            TBoxKind::Confirm, BoxCaption(TBoxKind::Confirm),
            QStringLiteral("File \"%1\" already exists.%2Do you want to replace it?")
                .arg(path, QStringLiteral("\r\n")),
            TBoxButtons::YesNo) != TBoxAnswer::Yes)
        return QString();
    return path;
}

TFileChooser& FileChooser()
{
    return *g_chooser;
}

void InstallFileChooser(TFileChooser* chooser)
{
    // A null chooser falls back to the built-in dialog, so FileChooser never dereferences null.
    g_chooser = chooser ? chooser : &g_dialogChooser;
}

} // namespace tarvex
