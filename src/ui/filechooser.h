#pragma once
// The file choices of the dialogs: a Qt file dialog by default; tests install a chooser that
// answers without a display.

#include <QString>

class QWidget;

namespace tarvex {

struct TFileRequest {
    QString Caption;
    QString Folder;        // where the dialog starts
    QString Proposed;      // the file name (or path) it proposes
    QString Filter;        // in Qt's form: "Report File (*.csv)"
    QString DefaultSuffix; // without the dot
};

class TFileChooser {
public:
    virtual ~TFileChooser() = default;
    // The chosen path, or empty when the user cancelled. A save choice does not ask about
    // replacing an existing file: the caller asks in its own words.
    virtual QString OpenFile(QWidget* parent, const TFileRequest& request) = 0;
    virtual QString SaveFile(QWidget* parent, const TFileRequest& request) = 0;
};

// A file to write: the save choice, with the default suffix added when the name has none,
// and the question whether to replace a file that exists. Empty when the user cancelled.
QString ChooseFileToWrite(QWidget* parent, const TFileRequest& request);

// The chooser in use; never null.
TFileChooser& FileChooser();
// Installs a chooser (not owned); nullptr restores the file dialog.
void InstallFileChooser(TFileChooser* chooser);

} // namespace tarvex
