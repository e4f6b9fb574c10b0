#include "notify/xmlcarrier.h"

#include "core/datetime.h"
#include "core/exceptions.h"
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

QString Quoted(const QString& text)
{
    QString inner = text;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString Unquoted(const QString& text)
{
    if (text.size() < 2 || !text.startsWith(QLatin1Char('"')) || !text.endsWith(QLatin1Char('"')))
        return text;
    QString inner = text.mid(1, text.size() - 2);
    inner.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return inner;
}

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

QString ChildText(const QDomElement& element, const QString& name)
{
    const QDomElement child = element.firstChildElement(name);
    if (child.isNull())
        throw EVelIncompleteObject(
            QStringLiteral("The value for the \"%1\" property is missing or corrupted").arg(name));
    return child.text();
}

int ChildNumber(const QDomElement& element, const QString& name, int fallback)
{
    bool ok = false;
    const int value = ChildText(element, name).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

std::unique_ptr<TOndraCarrier> CarrierFromElement(const QDomElement& element)
{
    const QDomElement idElement = element.firstChildElement(QStringLiteral("carrierId"));
    if (idElement.isNull())
        throw EVelIncompleteObject(
            QStringLiteral("Error reading a carrier object from the file.%1Object id is missing")
                .arg(kCrLf));
    bool ok = false;
    const int id = idElement.text().trimmed().toInt(&ok);
    auto carrier = std::make_unique<TOndraCarrier>(ok ? id : 0);
    carrier->carrierName = Unquoted(ChildText(element, QStringLiteral("carrierName")));
    carrier->msgLength = ChildNumber(element, QStringLiteral("msgLength"), 0);
    carrier->carrierType = ChildNumber(element, QStringLiteral("carrierType"), -1);
    carrier->addressType = ChildNumber(element, QStringLiteral("addressType"), 0);
    carrier->carrierTypeStr = Unquoted(ChildText(element, QStringLiteral("carrierTypeStr")));
    carrier->addressTypeStr = Unquoted(ChildText(element, QStringLiteral("addressTypeStr")));
    QString info = Unquoted(ChildText(element, QStringLiteral("carrierInfo")));
    info.replace(QStringLiteral("\\n"), kCrLf);
    carrier->carrierInfo = info.isEmpty() ? QStringList() : info.split(kCrLf);
    return carrier;
}

} // namespace

TXmlCarrier::TXmlCarrier(QString path) : m_path(std::move(path))
{
    WriteCheckLog(QStringLiteral("The \"%1\" file settings are correct.").arg(m_path));
}

QString TXmlCarrier::CheckLogPath()
{
    return AppFolder(QStringLiteral("Settings")) + QStringLiteral("MRSettingsError.log");
}

void TXmlCarrier::WriteCheckLog(const QString& text)
{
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
            AddField(doc, element, QStringLiteral("carrierName"), Quoted(c.carrierName));
            AddField(doc, element, QStringLiteral("msgLength"), QString::number(c.msgLength));
            AddField(doc, element, QStringLiteral("carrierType"), QString::number(c.carrierType));
            AddField(doc, element, QStringLiteral("carrierTypeStr"), Quoted(c.carrierTypeStr));
            AddField(doc, element, QStringLiteral("addressType"), QString::number(c.addressType));
            AddField(doc, element, QStringLiteral("addressTypeStr"), Quoted(c.addressTypeStr));
            QString info = Quoted(c.carrierInfo.join(kCrLf));
            info.replace(kCrLf, QStringLiteral("\\n"));
            AddField(doc, element, QStringLiteral("carrierInfo"), info);
            root.appendChild(element);
        }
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
    carriers.Clear();
    if (m_path.isEmpty())
        return Fail(QStringLiteral("%1 file name cannot be an empty string").arg(kKind));
    const QFileInfo info(m_path);
    if (info.suffix().compare(QStringLiteral("mcr"), Qt::CaseInsensitive) != 0)
        return Fail(QStringLiteral("File \"%1\" is not a \"%2\" file").arg(info.fileName(), kKind));
    QFile file(m_path);
    if (!info.exists() || !file.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("Cannot find %1 file \"%2\"").arg(kKind, m_path));
    QDomDocument doc;
    QString reason;
    int line = 0;
    int column = 0;
    if (!doc.setContent(&file, &reason, &line, &column))
        return Fail(QStringLiteral("%1 setup file \"%2\" is corrupted").arg(kKind, m_path) + kCrLf +
                    kCrLf + QStringLiteral("- ") + reason +
                    QStringLiteral("- Line in file %1 on position %2").arg(line).arg(column) +
                    kCrLf + QStringLiteral("- Error Text: ") + reason);
    const QDomElement root = doc.documentElement();
    if (root.tagName().compare(QStringLiteral("carriers"), Qt::CaseInsensitive) != 0)
        return Fail(QStringLiteral("Carriers setup file error.%1File header is corrupted, missing "
                                   "or misplaced")
                        .arg(kCrLf));
    if (root.firstChildElement(QStringLiteral("carrier")).isNull())
        return Fail(QStringLiteral("Carriers setup file error.%1No carrier objects in the file")
                        .arg(kCrLf));
    int number = 0;
    for (QDomElement element = root.firstChildElement(); !element.isNull();
         element = element.nextSiblingElement()) {
        ++number;
        try {
            carriers.Add(CarrierFromElement(element));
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
