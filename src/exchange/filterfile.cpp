/*
 * Writes filters to an XML filter file and reads them back into a filter list. TFilterWriter emits
 * one filter element per filter, quoting text values and escaping line breaks in format strings.
 * Import first parses the whole file into a TXmlTree, then walks its filter elements through
 * TElement, whose getters throw ECorruptFile on a missing or out-of-range value. On such a fault
 * the target list is cleared and m_errorText names the filter's number and name. AddImported
 * copies imported filters into a live list under its write lock, renames clashing names, and
 * removes the additions again if saving fails.
 */
#include "exchange/filterfile.h"

#include "core/escapedtext.h"
#include "core/exceptions.h"
#include "core/filechoice.h"
#include "exchange/xmltree.h"
#include "filtering/editmsg.h"
#include "filtering/filter.h"
#include "filtering/filterrules.h"
#include "filtering/occurrence.h"
#include "filtering/popalert.h"
#include "notify/outmsg.h"
#include "store/dataaccess.h"
#include "store/transaction.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QXmlStreamWriter>
#include <limits>

namespace tarvex {

namespace {

// CR LF separates the lines of the messages built in this file.
const QString kLineBreak = QStringLiteral("\r\n");

// A file that cannot be read as a filter file, with what is wrong in the filter being read
// (empty for a fault the message need not explain).
struct ECorruptFile {
    QString Reason;
};

// A value as a message shows it: long ones shortened.
QString Shown(const QString& value)
{
    // A 50-character value is shown as its first 40 characters followed by "...".
    constexpr int kShown = 40;
    return value.size() > kShown ? value.left(kShown) + QStringLiteral("...") : value;
}

// Hands out the ids a list does not use yet, lowest first. The list's ids are read once:
// looking each one up in the list would make adding n filters cost n * n.
class TFreeIds {
public:
    explicit TFreeIds(const TVelObjectList& list)
    {
        for (int i = 0; i < list.Count(); ++i)
            m_used.insert(list.Items(i)->Id());
    }

    // With ids 1, 2 and 4 in use, successive calls return 3, 5 and 6. Each id handed out is
    // recorded, and m_next never moves back past an unused id.
    int Take()
    {
        while (m_used.contains(m_next))
            ++m_next;
        m_used.insert(m_next);
        return m_next;
    }

private:
    QSet<int> m_used;
    int m_next = 1;
};

// --- Writing --------------------------------------------------------------------------------

class TFilterWriter {
public:
    // The output is indented by two spaces per nesting level.
    explicit TFilterWriter(QIODevice* device) : m_xml(device)
    {
        m_xml.setAutoFormatting(true);
        m_xml.setAutoFormattingIndent(2);
    }

    QXmlStreamWriter& Xml() { return m_xml; }

    // Fields follow a fixed order. The capcode and text sections are written only for the types
    // that use them, the same conditions ReadFilter tests before reading them, so a file written
    // here holds every element the reader requires.
    void Filter(const TVelFilter& filter)
    {
        m_xml.writeStartElement(QStringLiteral("filter"));
        Attribute(QStringLiteral("enabled"), filter.Enabled());
        Text(QStringLiteral("name"), filter.Name());
        Number(QStringLiteral("type"), filter.FilterType());
        Bool(QStringLiteral("soundEnabled"), filter.AlertSoundOn());
        Text(QStringLiteral("soundFile"), filter.SoundFile());
        Number(QStringLiteral("channels"), filter.Channels());
        Number(QStringLiteral("fillColour"), filter.FilterColor());
        Number(QStringLiteral("textColour"), filter.TextColor());
        const int type = filter.FilterType();
        if (type == ftCombo)
            Number(QStringLiteral("relation"), filter.LogicOperation());
        if (type == ftCapcode || type == ftCombo) {
            Number(QStringLiteral("rangeType"), filter.RangeType());
            Number(QStringLiteral("rangeFrom"), filter.RangeFrom());
            Number(QStringLiteral("rangeTo"), filter.RangeTo());
            Number(QStringLiteral("pocsagLevel"), filter.PocsagLevels());
        }
        if (type == ftText || type == ftCombo) {
            Number(QStringLiteral("searchType"), filter.SearchType());
            Bool(QStringLiteral("case"), filter.CaseSensitive());
            Bool(QStringLiteral("match"), filter.PartialMatch());
            Text(QStringLiteral("searchText"), filter.SearchText());
        }
        Recipients(QStringLiteral("pagers"), QStringLiteral("pager"), filter.Page(),
                   filter.PageList());
        Recipients(QStringLiteral("emails"), QStringLiteral("email"), filter.Email(),
                   filter.EmailList());
        Recipients(QStringLiteral("mobiles"), QStringLiteral("mobile"), filter.SMS(),
                   filter.SMSList());
        Popup(filter.PopAlert());
        EditMsg(filter.EditMsg());
        Occurrence(filter.Occurrence(), filter.OccurrenceSettings());
        m_xml.writeEndElement();
    }

private:
    void Attribute(const QString& name, bool value)
    {
        // Flags are stored as "1" or "0", and the reader treats only "1" as true.
        m_xml.writeAttribute(name, value ? QStringLiteral("1") : QStringLiteral("0"));
    }
    void Bool(const QString& name, bool value)
    {
        m_xml.writeTextElement(name, value ? QStringLiteral("1") : QStringLiteral("0"));
    }
    void Number(const QString& name, qint32 value)
    {
        m_xml.writeTextElement(name, QString::number(value));
    }
    void Text(const QString& name, const QString& value)
    {
        // Text values are wrapped in quotes with inner quotes doubled (see Quote), so the value's
        // extent, spaces included, is marked in the file.
        m_xml.writeTextElement(name, TFilterFile::Quote(value));
    }
    void Format(const QString& name, const QString& value)
    {
        // Quotes first and then escapes line breaks; TElement::Format undoes them in the opposite
        // order.
        m_xml.writeTextElement(name, TFilterFile::EscapeLineBreaks(TFilterFile::Quote(value)));
    }

    void Recipients(const QString& listName, const QString& itemName, bool enabled,
                    const TOutMsgList& list)
    {
        m_xml.writeStartElement(listName);
        Attribute(QStringLiteral("enabled"), enabled);
        for (int i = 0; i < list.Count(); ++i) {
            const TOutMsg& recipient = *list.Item(i);
            m_xml.writeStartElement(itemName);
            // usageFlag is an attribute of each recipient, and the subject element is written only
            // for e-mail lists, matching what ReadRecipients reads.
            m_xml.writeAttribute(QStringLiteral("usageFlag"),
                                 QString::number(recipient.GetUsageBits()));
            Text(QStringLiteral("address"), recipient.Address());
            Format(QStringLiteral("formatString"), recipient.FormatStr());
            if (list.Kind() == omkEmail)
                Text(QStringLiteral("subject"), recipient.Subject());
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement();
    }

    void Popup(const TPopAlert& popup)
    {
        m_xml.writeStartElement(QStringLiteral("popup"));
        Attribute(QStringLiteral("enabled"), popup.Enabled());
        Text(QStringLiteral("title"), popup.Title());
        Number(QStringLiteral("width"), popup.Width());
        Number(QStringLiteral("height"), popup.Height());
        Number(QStringLiteral("fillColour"), popup.Colour());
        Number(QStringLiteral("textColour"), popup.FontColour());
        Number(QStringLiteral("fontSize"), popup.FontSize());
        Text(QStringLiteral("fontName"), popup.FontName());
        Number(QStringLiteral("timeout"), popup.Timeout());
        Number(QStringLiteral("usageFlag"), popup.GetUsageBits());
        Format(QStringLiteral("formatString"), popup.FormatStr());
        Bool(QStringLiteral("flashEnabled"), popup.DoFlash());
        Number(QStringLiteral("flashInterval"), popup.FlashInterval());
        m_xml.writeEndElement();
    }

    void EditMsg(const TEditMsg& edit)
    {
        m_xml.writeStartElement(QStringLiteral("msgEdit"));
        Bool(QStringLiteral("parseEnabled"), edit.ParseEnabled());
        Bool(QStringLiteral("modifyEnabled"), edit.ModifyEnabled());
        Bool(QStringLiteral("deleteEnabled"), edit.DeleteEnabled());
        const QChar parseChar = edit.ParseChar();
        // A null delimiter is stored as empty text rather than as a null character.
        Text(QStringLiteral("delimiter"), parseChar.isNull() ? QString() : QString(parseChar));
        Text(QStringLiteral("concatStr"), edit.ConcatStr());
        Text(QStringLiteral("useParts"), edit.GetUsePartsText());
        Text(QStringLiteral("replaceWhat"), edit.ReplaceWhat());
        Text(QStringLiteral("replaceWith"), edit.ReplaceWith());
        Bool(QStringLiteral("useCase"), edit.UseCase());
        Number(QStringLiteral("deletePos"), edit.DeletePos());
        Number(QStringLiteral("noOfChar"), edit.DeleteNoOfChar());
        m_xml.writeEndElement();
    }

    void Occurrence(bool enabled, const TOccurrence& occurrence)
    {
        m_xml.writeStartElement(QStringLiteral("occurrence"));
        Attribute(QStringLiteral("enabled"), enabled);
        Bool(QStringLiteral("emailEnabled"), occurrence.EmailEnabled());
        Bool(QStringLiteral("pageEnabled"), occurrence.PageEnabled());
        Bool(QStringLiteral("smsEnabled"), occurrence.SmsEnabled());
        Bool(QStringLiteral("popEnabled"), occurrence.PopupEnabled());
        Number(QStringLiteral("count"), occurrence.OccurrenceCount());
        Number(QStringLiteral("interval"), occurrence.OccurrenceInterval());
        Text(QStringLiteral("emailSubject"), occurrence.EmailSubject());
        Format(QStringLiteral("formatString"), occurrence.FormatStr());
        Bool(QStringLiteral("uniqueMsg"), occurrence.UseUniqueMsg());
        m_xml.writeEndElement();
    }

    QXmlStreamWriter m_xml;
};

// --- Reading --------------------------------------------------------------------------------

// The values of one element's children, each required: a missing one makes the file corrupted.
class TElement {
public:
    // Holds a reference to the tree, so a TElement must not outlive the TXmlTree it reads.
    TElement(const TXmlTree& tree, int element) : m_tree(tree), m_element(element) {}

    TElement Child(const char* name) const
    {
        // Only the first child with that name is used; later ones of the same name are ignored.
        const int child = m_tree.FirstChildElement(m_element, QLatin1String(name));
        if (child == TXmlTree::None)
            throw ECorruptFile{
                QStringLiteral("the element \"%1\" is missing").arg(QLatin1String(name))};
        return TElement(m_tree, child);
    }
    // Raw gives the child's text without unquoting; Text, Bool and Number build on it.
    QString Raw(const char* name) const { return m_tree.Text(Child(name).m_element); }
    // A quoted value must end with its closing quote: text after it would be lost.
    QString Text(const char* name) const
    {
        const QString raw = Raw(name);
        // For example, "ab"x is refused, while "ab""c" reads as ab"c.
        if (!TFilterFile::IsWellQuoted(raw))
            throw ECorruptFile{QStringLiteral("\"%1\" holds text after its closing quote: %2")
                                   .arg(QLatin1String(name), Shown(raw))};
        return TFilterFile::Unquote(raw);
    }
    QString Format(const char* name) const { return TFilterFile::UnescapeLineBreaks(Text(name)); }
    // Any text other than a trimmed "1" reads as false, so a bad flag value never raises.
    bool Bool(const char* name) const { return IsTrue(Raw(name)); }
    // A number the editor could have stored: readable and within [min, max].
    int Number(const char* name, int min, int max) const
    {
        // The value is parsed as 64-bit, so a number beyond int range fails the range test instead
        // of wrapping. With the range 0 to 15, "16" or "x" raises and " 7 " gives 7.
        const QString raw = Raw(name).trimmed();
        bool ok = false;
        const qlonglong value = raw.toLongLong(&ok);
        if (!ok || value < min || value > max)
            throw ECorruptFile{QStringLiteral("\"%1\" holds \"%2\"; it must be a number from "
                                              "%3 to %4")
                                   .arg(QLatin1String(name), Shown(raw))
                                   .arg(min)
                                   .arg(max)};
        return int(value);
    }
    // Any 32-bit value (colours, whose system colours lie in the negative half).
    int Word(const char* name) const
    {
        // The full qint32 range, so only unreadable text or a value outside 32 bits raises.
        return Number(name, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    }
    int Capcode(const char* name) const
    {
        int value = 0;
        const QString raw = Raw(name);
        // TFilterRules::ParseCapcode decides what is valid, and the message quotes its range text
        // in lower case.
        if (!TFilterRules::ParseCapcode(raw, value))
            throw ECorruptFile{QStringLiteral("\"%1\" holds \"%2\": %3")
                                   .arg(QLatin1String(name), Shown(raw.trimmed()),
                                        TFilterRules::CapcodeRangeText().toLower())};
        return value;
    }
    bool BoolAttribute(const char* name) const
    {
        return IsTrue(m_tree.Attribute(m_element, QLatin1String(name)));
    }
    // An attribute that must be an integer.
    int NumberAttribute(const char* name) const
    {
        bool ok = false;
        const QString raw = m_tree.Attribute(m_element, QLatin1String(name)).trimmed();
        // toInt fails on empty or non-integer text, which raises.
        const int value = raw.toInt(&ok);
        if (!ok)
            throw ECorruptFile{QStringLiteral("the attribute \"%1\" holds \"%2\", not a number")
                                   .arg(QLatin1String(name), Shown(raw))};
        return value;
    }
    const TXmlTree& Tree() const { return m_tree; }
    int Index() const { return m_element; }

private:
    static bool IsTrue(const QString& text) { return text.trimmed() == QLatin1String("1"); }

    const TXmlTree& m_tree;
    int m_element;
};

void ReadRecipients(const TElement& list, TOutMsgList& recipients)
{
    const TXmlTree& tree = list.Tree();
    // Every child element is taken as a recipient, whatever its name.
    for (int item = tree.FirstChildElement(list.Index()); item != TXmlTree::None;
         item = tree.NextSiblingElement(item)) {
        const TElement entry(tree, item);
        // A repeated or empty address raises, which makes the file corrupted.
        const QString address = entry.Text("address");
        TOutMsg* recipient = nullptr;
        try {
            // AddNew's own exception is turned into ECorruptFile so that the message names the
            // recipient.
            recipient = recipients.AddNew(address);
        } catch (const EVelException& e) {
            throw ECorruptFile{
                QStringLiteral("the recipient \"%1\": %2").arg(Shown(address), e.Message())};
        }
        // The settings are applied after the recipient is added, so a later fault leaves it half
        // filled; Import then clears the whole target.
        recipient->SetUsageBits(entry.NumberAttribute("usageFlag"));
        recipient->SetFormatStr(entry.Format("formatString"));
        if (recipients.Kind() == omkEmail)
            recipient->SetSubject(entry.Text("subject"));
    }
}

// The filter's name as the message shows it, read leniently: the name itself may be the fault.
QString FilterLabel(const TElement& element)
{
    const int name = element.Tree().FirstChildElement(element.Index(), QLatin1String("name"));
    // Uses Unquote without the IsWellQuoted check, so even a badly quoted name still gives a
    // label; a missing name gives an empty label.
    return name == TXmlTree::None ? QString()
                                  : Shown(TFilterFile::Unquote(element.Tree().Text(name)));
}

void ReadFilter(const TElement& element, TVelFilter& filter)
{
    // The filter's type was fixed when Import created it from the type element, so the
    // type-dependent sections below follow the file.
    filter.SetFlag(fsEnabled, element.BoolAttribute("enabled"));
    const QString name = element.Text("name");
    // An empty name or one longer than MaxNameLength raises, and the message gives both the limit
    // and the actual length.
    if (name.isEmpty() || name.size() > TFilterRules::MaxNameLength)
        throw ECorruptFile{QStringLiteral("the name must have 1 to %1 characters; it has %2")
                               .arg(TFilterRules::MaxNameLength)
                               .arg(name.size())};
    filter.SetName(name);
    filter.SetSoundFile(element.Text("soundFile"));
    filter.SetFlag(fsAlertSoundOn, element.Bool("soundEnabled"));
    // The channels and pocsagLevel values must lie from 0 to 15.
    filter.SetChannels(element.Number("channels", 0, 15));
    filter.SetColour(0, element.Word("fillColour"));
    filter.SetColour(1, element.Word("textColour"));
    const int type = filter.FilterType();
    if (type == ftCombo)
        filter.SetLogicOperation(element.Number("relation", loAnd, loEitherOr));
    if (type == ftCapcode || type == ftCombo) {
        // The range type is read before the capcodes so that a reversed range can be refused:
        // rtRange with 200 to 100 raises, while other range types accept either order.
        const int rangeType = element.Number("rangeType", rtSingle, rtSmaller);
        const int from = element.Capcode("rangeFrom");
        const int to = element.Capcode("rangeTo");
        if (rangeType == rtRange && from > to)
            throw ECorruptFile{QStringLiteral("the capcode range from %1 to %2 ends before it "
                                              "starts")
                                   .arg(from)
                                   .arg(to)};
        filter.SetRangeType(rangeType);
        filter.SetCapcodeCriteria(element.Number("pocsagLevel", 0, 15), from, to);
    }
    if (type == ftText || type == ftCombo) {
        filter.SetSearchType(element.Number("searchType", 0, 2));
        filter.SetFlag(fsCaseSensitive, element.Bool("case"));
        filter.SetFlag(fsPartialMatch, element.Bool("match"));
        filter.SetSearchText(element.Text("searchText"));
    }

    // The popup, msgEdit and occurrence elements are required for every filter type; Child raises
    // when one is missing.
    const TElement popupElement = element.Child("popup");
    TPopAlert& popup = filter.PopAlert();
    popup.SetEnabled(popupElement.BoolAttribute("enabled"));
    popup.SetTitle(popupElement.Text("title"));
    // Each popup dimension must lie within its TFilterRules bounds.
    popup.SetDim(TPopAlert::pdWidth, popupElement.Number("width", TFilterRules::MinPopupWidth,
                                                         TFilterRules::MaxPopupSize));
    popup.SetDim(TPopAlert::pdHeight, popupElement.Number("height", TFilterRules::MinPopupHeight,
                                                          TFilterRules::MaxPopupSize));
    popup.SetColour(0, popupElement.Word("fillColour"));
    popup.SetColour(1, popupElement.Word("textColour"));
    popup.SetDim(TPopAlert::pdFontSize, popupElement.Number("fontSize", TFilterRules::MinFontSize,
                                                            TFilterRules::MaxFontSize));
    popup.SetFontName(popupElement.Text("fontName"));
    popup.SetDim(TPopAlert::pdTimeout,
                 popupElement.Number("timeout", 0, TFilterRules::MaxPopupTimeout));
    popup.SetUsageBits(popupElement.Number("usageFlag", 0, 3));
    popup.SetFormatStr(popupElement.Format("formatString"));
    popup.SetDoFlash(popupElement.Bool("flashEnabled"));
    popup.SetDim(TPopAlert::pdFlashInterval,
                 popupElement.Number("flashInterval", TFilterRules::MinFlashInterval,
                                     TFilterRules::MaxFlashInterval));

    const TElement editElement = element.Child("msgEdit");
    TEditMsg& edit = filter.EditMsg();
    edit.SetFlag(TEditMsg::efParse, editElement.Bool("parseEnabled"));
    edit.SetFlag(TEditMsg::efModify, editElement.Bool("modifyEnabled"));
    edit.SetFlag(TEditMsg::efDelete, editElement.Bool("deleteEnabled"));
    edit.SetParseCharText(editElement.Text("delimiter"));
    edit.SetText(TEditMsg::etConcatStr, editElement.Text("concatStr"));
    edit.SetUseParts(editElement.Text("useParts"));
    edit.SetText(TEditMsg::etReplaceWhat, editElement.Text("replaceWhat"));
    edit.SetText(TEditMsg::etReplaceWith, editElement.Text("replaceWith"));
    edit.SetFlag(TEditMsg::efUseCase, editElement.Bool("useCase"));
    // deletePos is limited to 0..2 before the narrowing cast, so the cast keeps the value.
    edit.SetDeletePos(static_cast<unsigned char>(editElement.Number("deletePos", 0, 2)));
    edit.SetDeleteNoOfChar(editElement.Number("noOfChar", 0, TFilterRules::MaxDeleteChars));

    const TElement occurrenceElement = element.Child("occurrence");
    TOccurrence& occurrence = filter.OccurrenceSettings();
    // The occurrence's enabled flag is set on the filter, not on its occurrence settings, just as
    // the writer takes it from filter.Occurrence().
    filter.SetOccurrence(occurrenceElement.BoolAttribute("enabled"));
    occurrence.SetFlag(TOccurrence::ofEmail, occurrenceElement.Bool("emailEnabled"));
    occurrence.SetFlag(TOccurrence::ofPage, occurrenceElement.Bool("pageEnabled"));
    occurrence.SetFlag(TOccurrence::ofSms, occurrenceElement.Bool("smsEnabled"));
    occurrence.SetFlag(TOccurrence::ofPopup, occurrenceElement.Bool("popEnabled"));
    occurrence.SetCount(occurrenceElement.Number("count", 0, TFilterRules::MaxOccurrenceCount));
    // The interval is stored in seconds, so it is always set with iuSeconds.
    occurrence.SetInterval(
        iuSeconds, occurrenceElement.Number("interval", 0, TFilterRules::MaxOccurrenceSeconds));
    occurrence.SetEmailSubject(occurrenceElement.Text("emailSubject"));
    occurrence.SetFormatStr(occurrenceElement.Format("formatString"));
    occurrence.SetFlag(TOccurrence::ofUseUniqueMsg, occurrenceElement.Bool("uniqueMsg"));

    // The three recipient lists come last, and each list's enabled attribute sets the matching
    // filter flag before its recipients are read.
    const TElement pagers = element.Child("pagers");
    filter.SetFlag(fsPage, pagers.BoolAttribute("enabled"));
    ReadRecipients(pagers, filter.PageList());
    const TElement emails = element.Child("emails");
    filter.SetFlag(fsEmail, emails.BoolAttribute("enabled"));
    ReadRecipients(emails, filter.EmailList());
    const TElement mobiles = element.Child("mobiles");
    filter.SetFlag(fsSMS, mobiles.BoolAttribute("enabled"));
    ReadRecipients(mobiles, filter.SMSList());
}

} // namespace

QString TFilterFile::Quote(const QString& value)
{
    QString quoted = value;
    // Inner quotes are doubled, so ab"c becomes "ab""c".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool TFilterFile::IsWellQuoted(const QString& text)
{
    // Text that does not start with a quote is taken as it stands, so it is always accepted.
    if (!text.startsWith(QLatin1Char('"')))
        return true;
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('"'))
            continue;
        // A doubled quote is an escaped quote and is skipped as a pair; the first single quote
        // must be the last character.
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"'))
            ++i;
        else
            return i + 1 == text.size();
    }
    return true; // no closing quote: the whole text is the value
}

QString TFilterFile::Unquote(const QString& text)
{
    if (!text.startsWith(QLatin1Char('"')))
        return text;
    QString value;
    // "ab""c" gives ab"c, while "ab"xyz gives ab and drops xyz, which is why TElement::Text checks
    // IsWellQuoted first.
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('"')) {
            value += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
            value += QLatin1Char('"');
            ++i;
        } else {
            return value; // the closing quote; anything after it is ignored
        }
    }
    return text; // no closing quote: the whole text is the value
}

QString TFilterFile::EscapeLineBreaks(const QString& text)
{
    return TEscapedText::Write(text, false);
}

QString TFilterFile::UnescapeLineBreaks(const QString& text)
{
    return TEscapedText::Read(text, false);
}

void TFilterFile::Export(const QString& path, const std::vector<const TVelFilter*>& filters,
                         int version)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves an existing file as it was.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        TFilterWriter writer(&file);
        QXmlStreamWriter& xml = writer.Xml();
        xml.writeStartDocument();
        xml.writeStartElement(QStringLiteral("filters"));
        xml.writeAttribute(QStringLiteral("version"), QString::number(version));
        // Every pointer in filters is dereferenced, so none may be null.
        for (const TVelFilter* filter : filters)
            writer.Filter(*filter);
        xml.writeEndElement();
        xml.writeEndDocument();
        // A writer error and a failed commit both fall through to the exception, which carries the
        // file's error text.
        if (!xml.hasError() && file.commit())
            return;
    }
    throw EVelException(
        QStringLiteral("Cannot write filter file \"%1\": %2").arg(path, file.errorString()));
}

bool TFilterFile::Import(const QString& path, TVelFilters& target)
{
    // The target is emptied first, so every failing return leaves it empty rather than half
    // filled.
    m_errorText.clear();
    target.Clear();
    // A non-empty text from CheckChosenFile ends the import with that text as the error.
    const QString problem =
        CheckChosenFile(path, QStringLiteral("Filter import"), QStringLiteral("mflt"));
    if (!problem.isEmpty()) {
        m_errorText = problem;
        return false;
    }
    const QString corrupted = QStringLiteral("Import filter file \"%1\" is corrupted").arg(path);
    const auto parseFailure = [&](const QString& reason, qint64 line) {
        m_errorText = corrupted + kLineBreak + kLineBreak + QStringLiteral("- ") + reason +
                      kLineBreak + QStringLiteral("- Line in file: ") + QString::number(line);
        return false;
    };

    QFile file(path);
    // The size is checked before opening so that a large file is refused without being read. It is
    // checked again on the bytes read, since reading MaxFileBytes + 1 bytes reveals a file that
    // grew in between.
    if (QFileInfo(path).size() > MaxFileBytes)
        return parseFailure(
            QStringLiteral("the file is larger than %1 MB").arg(MaxFileBytes / (1024 * 1024)), 0);
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that cannot be opened gets only the generic corrupted message, with no reason or
        // line.
        m_errorText = corrupted;
        return false;
    }
    const QByteArray bytes = file.read(MaxFileBytes + 1);
    if (bytes.size() > MaxFileBytes)
        return parseFailure(
            QStringLiteral("the file is larger than %1 MB").arg(MaxFileBytes / (1024 * 1024)), 0);
    // The whole file is read, and any fault in it found, before a filter is looked at.
    TXmlTree tree;
    qint64 faultLine = 0;
    const QString fault = tree.Read(bytes, MaxDepth, faultLine);
    if (!fault.isEmpty())
        return parseFailure(fault, faultLine);

    const int root = tree.Root();
    // The root's name is compared ignoring case, so <FILTERS> is accepted too.
    if (root == TXmlTree::None ||
        tree.Name(root).compare(QLatin1String("filters"), Qt::CaseInsensitive) != 0) {
        m_errorText = QStringLiteral("File header is corrupted, missing or misplaced");
        return false;
    }
    bool ok = false;
    // The version must be a positive integer, and it is stored in m_version only after every
    // filter has been read.
    const int version = tree.Attribute(root, QLatin1String("version")).trimmed().toInt(&ok);
    if (!ok || version <= 0) {
        m_errorText = QStringLiteral("Incorrect file version");
        return false;
    }

    int number = 0;
    QString label;
    try {
        // The free ids are gathered from the emptied target, so imported filters get ids 1, 2, 3
        // and so on in file order.
        TFreeIds freeIds(target);
        for (int item = tree.FirstChildElement(root); item != TXmlTree::None;
             item = tree.NextSiblingElement(item)) {
            const TElement element(tree, item);
            ++number;
            // Number and label are set before anything else of the filter is read, so a fault
            // anywhere in it is reported against the right filter.
            label = FilterLabel(element);
            // Only the exact texts "1", "2" or "3" after trimming are accepted; "01" or "4"
            // raises, and so does a filter that AddNew does not create.
            const QString type = element.Raw("type").trimmed();
            TVelFilter* filter = nullptr;
            if (type == QLatin1String("1") || type == QLatin1String("2") ||
                type == QLatin1String("3"))
                filter = target.AddNew(freeIds.Take(), type.toInt());
            if (!filter)
                throw ECorruptFile{QStringLiteral("the filter type \"%1\" is unknown (1 capcode, 2 "
                                                  "text, 3 capcode and text)")
                                       .arg(Shown(type))};
            ReadFilter(element, *filter);
        }
    } catch (const ECorruptFile& e) {
        // An ECorruptFile with an empty reason yields only the bare corrupted message.
        target.Clear();
        m_errorText = corrupted;
        if (!e.Reason.isEmpty())
            m_errorText +=
                kLineBreak + kLineBreak +
                QStringLiteral("- Filter no %1 (\"%2\"): %3").arg(number).arg(label, e.Reason);
        return false;
    } catch (const EVelException& e) {
        // Other exceptions, from AddNew or a setter, are reported the same way, with their message
        // as the reason.
        target.Clear();
        m_errorText =
            corrupted + kLineBreak + kLineBreak +
            QStringLiteral("- Filter no %1 (\"%2\"): %3").arg(number).arg(label, e.Message());
        return false;
    }
    m_version = version;
    return true;
}

QStringList TFilterFile::AddImported(TVelFilters& list,
                                     const std::vector<const TVelFilter*>& filters,
                                     QStringList* renames)
{
    // The write lock is held across the whole copy, the save and any rollback.
    TWriteLock lock(list);
    std::vector<TVelFilter*> added;
    QStringList names;
    QStringList renamed;
    // Ids and taken names are gathered once from the list, before any filter is added.
    TFreeIds freeIds(list);
    QSet<QString> taken = TFilterRules::TakenNames(list);
    try {
        for (const TVelFilter* source : filters) {
            TVelFilter* filter = list.AddNew(freeIds.Take(), source->FilterType());
            // A filter the list does not create is skipped and left out of the returned names.
            if (!filter)
                continue;
            // Each new filter is recorded at once, so the rollback below also removes one whose
            // copying threw.
            added.push_back(filter);
            filter->CopyFrom(*source);
            // Names are unique ignoring case: a clashing one gets the first free "name (n)".
            const QString name = TFilterRules::FreeName(source->Name(), taken);
            if (name != source->Name()) {
                filter->SetName(name);
                renamed << QStringLiteral("\"%1\" as \"%2\"").arg(source->Name(), name);
            }
            names << filter->Name();
        }
        // Without a database the added filters stay in memory only; with one, SaveAll runs inside
        // a single transaction.
        if (TDataAccess* db = list.Database()) {
            TTransaction transaction(*db);
            list.SaveAll();
            transaction.Commit();
        }
    } catch (...) {
        // On any failure the added filters are removed before rethrowing, and renames is left
        // unwritten.
        for (TVelFilter* filter : added)
            list.Remove(filter);
        throw;
    }
    // renames is optional; a null pointer skips reporting the renamed filters.
    if (renames)
        *renames = renamed;
    return names;
}

QString TFilterFile::ImportSummary(const QString& path, const QStringList& names,
                                   const QStringList& renames)
{
    const QString item = kLineBreak + QStringLiteral("- ");
    // For path p and the names A and B, the lines read: File: "p", Imported Filters Count: 2,
    // Imported Filters:, - A, - B.
    QString summary =
        QStringLiteral("File: \"%1\"%2Imported Filters Count: %3%2Imported Filters:%4%5")
            .arg(path, kLineBreak, QString::number(names.size()), item, names.join(item));
    if (!renames.isEmpty())
        summary += kLineBreak + QStringLiteral("Renamed (the name was taken):") + item +
                   renames.join(item);
    return summary;
}

QString TFilterFile::ExportSummary(const QString& path)
{
    return QStringLiteral("Filters exported to the \"%1\" file").arg(path);
}

} // namespace tarvex
