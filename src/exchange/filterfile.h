#pragma once
// The filter file (.mflt): filters with everything they own (popup, recipients, message
// editing, traffic monitor) written to XML and read back, on this or another station. Ids are
// not part of the file: imported filters always get fresh ones.

#include <QString>
#include <QStringList>
#include <vector>

namespace tarvex {

class TVelFilter;
class TVelFilters;

class TFilterFile {
public:
    // Larger files, and elements nested deeper, are refused as corrupted.
    static constexpr qint64 MaxFileBytes = 128LL * 1024 * 1024;
    static constexpr int MaxDepth = 16;

    // Writes the filters in list order with the version, replacing an existing file; raises
    // EVelException when the file cannot be written.
    void Export(const QString& path, const std::vector<const TVelFilter*>& filters,
                int version = 1);
    // On success the target holds the file's filters (it is emptied first) and GetVersion
    // gives the file's version. On failure the target is left empty and GetErrorText says
    // why: a file is read whole or not at all. A value the filter editor would refuse (out of
    // its range, not readable, a name longer than the editor takes, an unknown filter type)
    // refuses the file, naming the filter and the field.
    bool Import(const QString& path, TVelFilters& target);
    QString GetVersion() const { return QString::number(m_version); }
    const QString& GetErrorText() const { return m_errorText; }

    // Adds copies of the filters to the list as new filters with fresh ids, under the list's
    // exclusive lock, and saves the list once; when saving fails nothing stays added and the
    // error is raised. A name the list holds already (ignoring case) becomes the first free
    // "name (2)", "name (3)" ...; `renames` gets one "\"old\" as \"new\"" each. Returns the
    // names added.
    static QStringList AddImported(TVelFilters& list, const std::vector<const TVelFilter*>& filters,
                                   QStringList* renames = nullptr);
    // "File: ..., Imported Filters Count: ..., Imported Filters: - ..." as shown after adding,
    // then the renames, when there are any.
    static QString ImportSummary(const QString& path, const QStringList& names,
                                 const QStringList& renames = {});
    // "Filters exported to the ... file"
    static QString ExportSummary(const QString& path);

    // Value encodings of the file.
    static QString Quote(const QString& value);
    static QString Unquote(const QString& text);
    // False for a quoted value with text after its closing quote, which Unquote would drop.
    static bool IsWellQuoted(const QString& text);
    // For format strings: a backslash as two, each line break as a backslash and "n".
    static QString EscapeLineBreaks(const QString& text);
    // Two backslashes read as one; a backslash and "n" as a line break (CR LF), as files of
    // older versions, which wrote backslashes single, always read.
    static QString UnescapeLineBreaks(const QString& text);

private:
    QString m_errorText;
    int m_version = 0;
};

} // namespace tarvex
