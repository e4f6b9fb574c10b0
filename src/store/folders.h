#pragma once
// The home folder and its sub-folders (Settings, Database, Logs, Reports, InOut, Media,
// Images). The home is the executable's folder when it is writable (a portable install) and
// not the folder the program is installed to, otherwise $XDG_DATA_HOME/tarvex; "--home DIR"
// on the command line overrides both.

#include <QString>
#include <QStringList>

namespace tarvex {

class THomeFolder {
public:
    // The home folder in use, without a trailing separator.
    static QString Path();
    static void Set(const QString& path);
    // The home folder that a run with these arguments uses (argument 0 is the program).
    static QString Resolve(const QStringList& arguments);
    // The value of "--home DIR" or "--home=DIR", or empty.
    static QString HomeArgument(const QStringList& arguments);
};

// The home folder, the name and a separator ("<home>/Settings/").
QString AppFolder(const QString& name);

// Creates the home folder when missing, readable by its owner only; false when it is missing
// and cannot be created.
bool CreateHomeFolder();

// Creates the home folder, Settings, Reports, Logs, InOut, Media and Images when missing, then
// writes the default sound, indicator bitmaps and demo text that are missing or damaged (empty,
// cut short, or shorter than their own header says). Any other existing file is never replaced.
void CreateFolders();

// Where a library that Tarvex loads (the receiver driver, the gateway password encoder) is:
// in the configured folder when one is set; else beside the program when it is there (a run
// from the build folder or a portable install); else in the installed library folder
// (/usr/lib/<triplet>/tarvex). When it is in neither, the path beside the program, so that
// the error names the folder a user would look in first.
QString LibraryPath(const QString& configuredFolder, const QString& fileName);

// Paths of the default files.
QString DefaultAlertSoundPath();
QString DefaultAlarmOnImagePath();
QString DefaultAlarmOffImagePath();

} // namespace tarvex
