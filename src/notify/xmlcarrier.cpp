/*
 * Keeps the carrier list in an XML file. Save writes one carrier element per entry under a
 * "carriers" root, and Load reads the file back into a cleared list through the XML tree reader.
 * Text fields are written quoted, with inner quotes doubled, and then escaped, and are read back
 * in the reverse order; numbers are written bare. Every failure goes through Fail, which keeps the
 * text in m_lastError and replaces the check log, so the log holds one entry, the latest, followed
 * by the time it was written.
 */
#include "notify/xmlcarrier.h"

#include "core/datetime.h"
#include "core/escapedtext.h"
#include "core/exceptions.h"
#include "exchange/xmltree.h"
#include "notify/carriers.h"
#include "store/folders.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <typeinfo>

namespace tarvex {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kKind = QStringLiteral("Carrier");

// `a"b` becomes `"a""b"`; Unquoted reverses it.
QString Quoted(const QString& text)
{
    QString inner = text;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString Unquoted(const QString& text)
{
    // Text shorter than two characters or not wrapped in quotes comes back unchanged.
    if (text.size() < 2 || !text.startsWith(QLatin1Char('"')) || !text.endsWith(QLatin1Char('"')))
        return text;
    QString inner = text.mid(1, text.size() - 2);
    inner.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return inner;
}

} // namespace

QString TXmlCarrier::EscapeText(const QString& text)
{
    return TEscapedText::Write(text, true);
}

QString TXmlCarrier::UnescapeText(const QString& text)
{
    return TEscapedText::Read(text, true);
}

namespace {

// The first matching test wins, so a class that derives from another one listed here must stay
// above it.
QString ExceptionClass(const EVelException& e)
{
    if (dynamic_cast<const EVelIncompleteObject*>(&e))
        return QStringLiteral("EVelIncompleteObject");
    if (dynamic_cast<const EVelNoObject*>(&e))
        return QStringLiteral("EVelNoObject");
    if (dynamic_cast<const EVelNoFile*>(&e))
        return QStringLiteral("EVelNoFile");
    if (dynamic_cast<const EVelFileType*>(&e))
        return QStringLiteral("EVelFileType");
    return QStringLiteral("EVelException");
}

void AddField(QDomDocument& doc, QDomElement& parent, const QString& name, const QString& value)
{
    QDomElement element = doc.createElement(name);
    element.appendChild(doc.createTextNode(value));
    parent.appendChild(element);
}

void AddText(QDomDocument& doc, QDomElement& parent, const QString& name, const QString& value)
{
    // Quoted first, then escaped; ChildString unescapes before it unquotes, the reverse order.
    AddField(doc, parent, name, TXmlCarrier::EscapeText(Quoted(value)));
}

QString ChildText(const TXmlTree& tree, int element, const char* name)
{
    const int child = tree.FirstChildElement(element, QLatin1String(name));
    // A missing element throws, so every text and number property read below is required; only a
    // number that fails to parse falls back to a default.
    if (child == TXmlTree::None)
        throw EVelIncompleteObject(
            QStringLiteral("The value for the \"%1\" property is missing or corrupted")
                .arg(QLatin1String(name)));
    return tree.Text(child);
}

QString ChildString(const TXmlTree& tree, int element, const char* name)
{
    return Unquoted(TXmlCarrier::UnescapeText(ChildText(tree, element, name)));
}

int ChildNumber(const TXmlTree& tree, int element, const char* name, int fallback)
{
    bool ok = false;
    const int value = ChildText(tree, element, name).trimmed().toInt(&ok);
    // A present but empty or non-numeric text gives the fallback, e.g. "abc" for carrierType gives
    // -1.
    return ok ? value : fallback;
}

std::unique_ptr<TOndraCarrier> CarrierFromElement(const TXmlTree& tree, int element)
{
    const int idElement = tree.FirstChildElement(element, QLatin1String("carrierId"));
    if (idElement == TXmlTree::None)
        throw EVelIncompleteObject(
            QStringLiteral("Error reading a carrier object from the file.%1Object id is missing")
                .arg(kCrLf));
    bool ok = false;
    const int id = tree.Text(idElement).trimmed().toInt(&ok);
    // A carrierId that is not an integer becomes 0 rather than an error.
    auto carrier = std::make_unique<TOndraCarrier>(ok ? id : 0);
    carrier->carrierName = ChildString(tree, element, "carrierName");
    carrier->msgLength = ChildNumber(tree, element, "msgLength", 0);
    carrier->carrierType = ChildNumber(tree, element, "carrierType", -1);
    carrier->addressType = ChildNumber(tree, element, "addressType", 0);
    carrier->carrierTypeStr = ChildString(tree, element, "carrierTypeStr");
    carrier->addressTypeStr = ChildString(tree, element, "addressTypeStr");
    const QString info = ChildString(tree, element, "carrierInfo");
    // Splitting an empty string would give one empty line, so empty stays an empty list; Save
    // joined the lines with CR LF.
    carrier->carrierInfo = info.isEmpty() ? QStringList() : info.split(kCrLf);
    return carrier;
}

// The text of the line (counted from 1) for the error entry, shortened when long.
QString LineText(const QByteArray& bytes, qint64 line)
{
    qsizetype start = 0;
    for (qint64 n = 1; n < line && start >= 0; ++n) {
        start = bytes.indexOf('\n', start);
        if (start >= 0)
            ++start;
    }
    if (start < 0)
        return QString();
    qsizetype end = bytes.indexOf('\n', start);
    if (end < 0)
        end = bytes.size();
    constexpr qsizetype kShown = 200;
    const QString text = QString::fromUtf8(bytes.mid(start, std::min(end - start, kShown)));
    // Only the first 200 bytes are shown, with "..." when more follow.
    return end - start > kShown ? text + QStringLiteral("...") : text;
}

} // namespace

TXmlCarrier::TXmlCarrier(QString path) : m_path(std::move(path))
{
    // Each object starts the log with a success entry, which a later failure replaces.
    WriteCheckLog(QStringLiteral("The \"%1\" file settings are correct.").arg(m_path));
}

QString TXmlCarrier::CheckLogPath()
{
    return AppFolder(QStringLiteral("Settings")) + QStringLiteral("MRSettingsError.log");
}

void TXmlCarrier::WriteCheckLog(const QString& text)
{
    // QSaveFile replaces the whole log on commit, so it holds a single entry; a log that cannot be
    // opened is passed over silently.
    QSaveFile file(CheckLogPath());
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write((text + kCrLf + kCrLf + VelDateTimeText(VelNow())).toUtf8());
    file.commit();
}

void TXmlCarrier::Fail(const QString& text)
{
    m_lastError = text;
    WriteCheckLog(text);
}

void TXmlCarrier::Save(const TOndraCarriers& carriers)
{
    try {
        QDomDocument doc;
        doc.appendChild(doc.createProcessingInstruction(
            QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
        QDomElement root = doc.createElement(QStringLiteral("carriers"));
        doc.appendChild(root);
        for (int i = 0; i < carriers.Count(); ++i) {
            const TOndraCarrier& c = *carriers.GetItem(i);
            QDomElement element = doc.createElement(QStringLiteral("carrier"));
            AddField(doc, element, QStringLiteral("carrierId"), QString::number(c.carrierId));
            AddText(doc, element, QStringLiteral("carrierName"), c.carrierName);
            AddField(doc, element, QStringLiteral("msgLength"), QString::number(c.msgLength));
            AddField(doc, element, QStringLiteral("carrierType"), QString::number(c.carrierType));
            AddText(doc, element, QStringLiteral("carrierTypeStr"), c.carrierTypeStr);
            AddField(doc, element, QStringLiteral("addressType"), QString::number(c.addressType));
            AddText(doc, element, QStringLiteral("addressTypeStr"), c.addressTypeStr);
            AddText(doc, element, QStringLiteral("carrierInfo"), c.carrierInfo.join(kCrLf));
            root.appendChild(element);
        }
        // Written through QSaveFile, so the old file stays whole until the commit succeeds.
        QSaveFile file(m_path);
        if (!file.open(QIODevice::WriteOnly))
            throw EVelNoFile(QStringLiteral("Cannot write %1 file \"%2\"").arg(kKind, m_path));
        file.write(doc.toByteArray(2));
        if (!file.commit())
            throw EVelNoFile(QStringLiteral("Cannot write %1 file \"%2\"").arg(kKind, m_path));
    } catch (const EVelException& e) {
        Fail(ExceptionClass(e) + QStringLiteral(" - ") + e.Message());
    }
}

void TXmlCarrier::Load(TOndraCarriers& carriers)
{
    // Cleared first, so a failed load leaves an empty list, or only the carriers read before the
    // bad element.
    carriers.Clear();
    if (m_path.isEmpty())
        return Fail(QStringLiteral("%1 file name cannot be an empty string").arg(kKind));
    const QFileInfo info(m_path);
    if (info.suffix().compare(QStringLiteral("mcr"), Qt::CaseInsensitive) != 0)
        return Fail(QStringLiteral("File \"%1\" is not a \"%2\" file").arg(info.fileName(), kKind));
    // Not routed through Fail, so m_lastError keeps its earlier value.
    if (!info.exists()) {
        // The list comes with the first log-in to the gateway: no file yet is no fault.
        WriteCheckLog(QStringLiteral("The \"%1\" file has not been received from Ondra Server "
                                     "yet.")
                          .arg(m_path));
        return;
    }
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("Cannot find %1 file \"%2\"").arg(kKind, m_path));
    const QString corrupted =
        QStringLiteral("%1 setup file \"%2\" is corrupted").arg(kKind, m_path) + kCrLf + kCrLf;
    const QString tooLarge = QStringLiteral("- The file is larger than %1 MB; a carrier list "
                                            "from Ondra Server is far smaller")
                                 .arg(MaxFileBytes / (1024 * 1024));
    // Checked before reading and again on the bytes read, as the file may grow in between; reading
    // one byte past the limit is enough to tell.
    if (info.size() > MaxFileBytes)
        return Fail(corrupted + tooLarge);
    const QByteArray bytes = file.read(MaxFileBytes + 1);
    if (bytes.size() > MaxFileBytes)
        return Fail(corrupted + tooLarge);
    TXmlTree tree;
    qint64 line = 0;
    qint64 column = 0;
    // Read reports the failing line and column, which LineText turns into the text of that line.
    const QString reason = tree.Read(bytes, MaxDepth, line, &column);
    if (!reason.isEmpty())
        return Fail(corrupted + QStringLiteral("- ") + reason + kCrLf +
                    QStringLiteral("- Line in file %1 on position %2").arg(line).arg(column) +
                    kCrLf + QStringLiteral("- Error Text: ") + LineText(bytes, line));
    const int root = tree.Root();
    // The root name is compared without regard to case.
    if (root == TXmlTree::None ||
        tree.Name(root).compare(QStringLiteral("carriers"), Qt::CaseInsensitive) != 0)
        return Fail(QStringLiteral("Carriers setup file error.%1File header is corrupted, missing "
                                   "or misplaced")
                        .arg(kCrLf));
    // At least one element named carrier must exist; the loop below then takes every child
    // element, whatever its name.
    if (tree.FirstChildElement(root, QLatin1String("carrier")) == TXmlTree::None)
        return Fail(QStringLiteral("Carriers setup file error.%1No carrier objects in the file")
                        .arg(kCrLf));
    int number = 0;
    for (int element = tree.FirstChildElement(root); element != TXmlTree::None;
         element = tree.NextSiblingElement(element)) {
        // Counted from 1, so the error names the element's position among the root's children.
        ++number;
        try {
            carriers.Add(CarrierFromElement(tree, element));
        } catch (const EVelException& e) {
            return Fail(QStringLiteral("The carrier setup file \"%1\" is corrupted.%2%2An error in "
                                       "the carrier no %3: %4")
                            .arg(m_path, kCrLf)
                            .arg(number)
                            .arg(e.Message()));
        }
    }
}

} // namespace tarvex
