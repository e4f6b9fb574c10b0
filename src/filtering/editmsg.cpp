/*
 * Holds and applies one filter's message edit settings. The index-based and typed setters route
 * every change through Change. Apply runs the enabled steps on a copy of a text, and
 * GetCriteriaText renders every setting as a summary. Load reads a TMsgEditRow from TDataAccess
 * through those same setters, and Save writes one back through ToRow. In the row the use parts
 * travel as text and the parse character as its code.
 */
#include "filtering/editmsg.h"

#include "core/criteria.h"
#include "store/dataaccess.h"

#include <QStringList>

namespace tarvex {

// Unknown positions give an empty name, which GetCriteriaText then shows as a blank between
// "Delete" and the count.
QString DeletePosName(int position)
{
    switch (position) {
    case dpFirst:
        return QStringLiteral("First");
    case dpLast:
        return QStringLiteral("Last");
    case dpFirstAndLast:
        return QStringLiteral("First and Last");
    default:
        return QString();
    }
}

// CopyFrom loops over efParse..efUseCase through this method and SetFlag, so those indexes must
// stay contiguous.
bool TEditMsg::Flag(int index) const
{
    switch (index) {
    case efParse:
        return m_parseEnabled;
    case efModify:
        return m_modifyEnabled;
    case efDelete:
        return m_deleteEnabled;
    case efUseCase:
        return m_useCase;
    default:
        return false;
    }
}

void TEditMsg::SetFlag(int index, bool value)
{
    switch (index) {
    case efParse:
        // Each case goes through Change rather than a plain assignment, like the other setters.
        Change(m_parseEnabled, value);
        break;
    case efModify:
        Change(m_modifyEnabled, value);
        break;
    case efDelete:
        Change(m_deleteEnabled, value);
        break;
    case efUseCase:
        Change(m_useCase, value);
        break;
    default:
        break;
    }
}

QString TEditMsg::Text(int index) const
{
    switch (index) {
    case etReplaceWhat:
        return m_replaceWhat;
    case etReplaceWith:
        return m_replaceWith;
    case etConcatStr:
        return m_concatStr;
    default:
        return QString();
    }
}

void TEditMsg::SetText(int index, const QString& text)
{
    switch (index) {
    case etReplaceWhat:
        Change(m_replaceWhat, text);
        break;
    case etReplaceWith:
        Change(m_replaceWith, text);
        break;
    case etConcatStr:
        Change(m_concatStr, text);
        break;
    default:
        break;
    }
}

void TEditMsg::SetParseChar(QChar value)
{
    Change(m_parseChar, value);
}

void TEditMsg::SetParseCharCode(int code)
{
    // A QChar holds one UTF-16 unit, so negative codes and codes past 0xFFFF leave the character
    // as it was. Load passes the stored code through here.
    if (code < 0 || code > 0xFFFF)
        return;
    SetParseChar(QChar(char16_t(code)));
}

void TEditMsg::SetParseCharText(const QString& text)
{
    // Only the first UTF-16 unit is kept. An empty text stores code 0, which DisplayForm shows as
    // "#0".
    SetParseChar(text.isEmpty() ? QChar(char16_t(0)) : text.front());
}

static bool IsPartSeparator(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('-') ||
           c == QLatin1Char(':') || c == QLatin1Char(';');
}

void TEditMsg::SetUseParts(const QString& text)
{
    QList<int> parts;
    qsizetype start = 0;
    // The loop runs one past the end so the last piece is closed like the others. Example: "1, 3"
    // gives the pieces "1", "" and "3"; the empty one fails toInt and is dropped, leaving 1 and 3.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !IsPartSeparator(text[i]))
            continue;
        bool ok = false;
        const int number = QStringView(text).mid(start, i - start).toInt(&ok);
        // A parsed -1 is dropped along with the pieces that are not numbers.
        if (ok && number != -1)
            parts.append(number);
        start = i + 1;
    }
    // The whole list is replaced at once, so a text with no numbers clears it.
    Change(m_useParts, parts);
}

QString TEditMsg::GetUsePartsText() const
{
    QStringList numbers;
    for (int part : m_useParts)
        numbers << QString::number(part);
    // The ", " join reads back through SetUseParts, since comma and space are both separators: [2,
    // 4] gives "2, 4" and back.
    return numbers.join(QStringLiteral(", "));
}

void TEditMsg::SetDeleteNoOfChar(int count)
{
    Change(m_deleteNoOfChar, count);
}

void TEditMsg::SetDeletePos(unsigned char position)
{
    Change(m_deletePos, position);
}

void TEditMsg::CopyFrom(const TEditMsg& source)
{
    if (&source == this)
        return;
    // The owner id is never touched; only settings are copied, each through its setter.
    for (int i = efParse; i <= efUseCase; ++i)
        SetFlag(i, source.Flag(i));
    SetParseChar(source.m_parseChar);
    for (int i = etReplaceWhat; i <= etConcatStr; ++i)
        SetText(i, source.Text(i));
    SetDeleteNoOfChar(source.m_deleteNoOfChar);
    SetDeletePos(source.m_deletePos);
    Change(m_useParts, source.m_useParts);
}

// Keeps the listed segments in the listed order; trailing empty segments do not count.
static QString KeepSegments(const QString& text, QChar separator, const QList<int>& useParts,
                            const QString& concat)
{
    // With no parts listed the parse step leaves the text unchanged.
    if (useParts.isEmpty())
        return text;
    const QList<QStringView> segments = QStringView(text).split(separator);
    qsizetype count = segments.size();
    // Example: "a,b,c,," splits into a, b, c and two empty segments, so count becomes 3.
    while (count > 0 && segments[count - 1].isEmpty())
        --count;
    // A text made only of separators is returned unchanged.
    if (count == 0)
        return text;
    QString result;
    for (int part : useParts) {
        // Part numbers are 1-based; out-of-range ones are skipped, so if none fits the result is
        // empty.
        if (part < 1 || part > count)
            continue;
        // Parts may repeat or come in any order. Example: "a,b,c" with parts [3, 1] and concat "-"
        // gives "c-a". The joiner is only added once the result is non-empty.
        if (!result.isEmpty())
            result += concat;
        result += segments[part - 1];
    }
    return result;
}

static void DeleteFirst(QString& text, int count)
{
    if (count <= 0)
        return;
    // A count at or over the length empties the text.
    if (count >= text.size())
        text.clear();
    else
        text.remove(0, count);
}

static void DeleteLast(QString& text, int count)
{
    // A count larger than the text leaves it unchanged here.
    if (count >= 1 && count <= text.size())
        text.truncate(text.size() - count);
}

QString TEditMsg::Apply(const QString& text) const
{
    // The steps work on a copy; the settings are only read.
    QString result = text;
    if (m_parseEnabled)
        result = KeepSegments(result, m_parseChar, m_useParts, m_concatStr);
    // An empty ReplaceWhat skips the replace step, whatever ModifyEnabled says.
    if (m_modifyEnabled && !m_replaceWhat.isEmpty())
        result.replace(m_replaceWhat, m_replaceWith,
                       m_useCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
    if (m_deleteEnabled) {
        switch (m_deletePos) {
        case dpFirst:
            DeleteFirst(result, m_deleteNoOfChar);
            break;
        case dpLast:
            DeleteLast(result, m_deleteNoOfChar);
            break;
        case dpFirstAndLast:
            // DeleteLast measures against the already shortened text. Example: "abcdef" with count
            // 2 gives "cdef", then "cd"; with count 4 it gives "ef", which DeleteLast then leaves
            // as is.
            DeleteFirst(result, m_deleteNoOfChar);
            DeleteLast(result, m_deleteNoOfChar);
            break;
        default:
            break;
        }
    }
    return result;
}

// A lone space or comma is named, an empty text (or the NUL separator) shown as "#0".
static QString DisplayForm(const QString& text)
{
    // The NUL test catches the code 0 that SetParseCharText stores for an empty text.
    if (text.isEmpty() || text == QChar(char16_t(0)))
        return QStringLiteral("#0");
    if (text == QLatin1String(" "))
        return QStringLiteral("space");
    if (text == QLatin1String(","))
        return QStringLiteral("comma");
    return text;
}

QString TEditMsg::GetCriteriaText() const
{
    // Every setting is listed whether or not its step is enabled.
    return ItemMarker + QStringLiteral("Separate message on \"") +
           DisplayForm(QString(m_parseChar)) + QLatin1Char('"') + SubItemMarker +
           QStringLiteral("Use \"") + GetUsePartsText() + QStringLiteral("\" segments") +
           SubItemMarker + QStringLiteral("Join segments with \"") + DisplayForm(m_concatStr) +
           QLatin1Char('"') + SubItemMarker + QStringLiteral("Replace \"") +
           DisplayForm(m_replaceWhat) + QStringLiteral("\" with \"") + DisplayForm(m_replaceWith) +
           QLatin1Char('"') + SubItemMarker + QStringLiteral("Delete ") +
           DeletePosName(m_deletePos) + QLatin1Char(' ') + QString::number(m_deleteNoOfChar) +
           QStringLiteral(" characters ");
}

TMsgEditRow TEditMsg::ToRow() const
{
    TMsgEditRow row;
    // The owner id is the row key used by LoadMsgEdit, InsertMsgEdit and UpdateMsgEdit.
    row.FilterId = m_ownerId;
    row.ParseEnabled = m_parseEnabled;
    row.ModifyEnabled = m_modifyEnabled;
    row.DeleteEnabled = m_deleteEnabled;
    row.UseCase = m_useCase;
    // Stored as its code; Load reads it back through SetParseCharCode.
    row.ParseChar = m_parseChar.unicode();
    row.UseParts = GetUsePartsText();
    row.ReplaceWhat = m_replaceWhat;
    row.ReplaceWith = m_replaceWith;
    row.ConcatStr = m_concatStr;
    row.DeleteNoOfChar = m_deleteNoOfChar;
    row.DeletePos = m_deletePos;
    return row;
}

void TEditMsg::Load(TDataAccess& db)
{
    TMsgEditRow row;
    row.FilterId = m_ownerId;
    // Without a row, every setting and m_isNew stay as they were.
    if (db.LoadMsgEdit(row)) {
        SetFlag(efParse, row.ParseEnabled);
        SetFlag(efModify, row.ModifyEnabled);
        SetFlag(efDelete, row.DeleteEnabled);
        SetFlag(efUseCase, row.UseCase);
        SetParseCharCode(row.ParseChar);
        SetUseParts(row.UseParts);
        SetText(etReplaceWhat, row.ReplaceWhat);
        SetText(etReplaceWith, row.ReplaceWith);
        SetText(etConcatStr, row.ConcatStr);
        SetDeleteNoOfChar(row.DeleteNoOfChar);
        SetDeletePos(static_cast<unsigned char>(row.DeletePos));
        m_isNew = false;
    }
    // Cleared whether or not a row was found.
    m_isModified = false;
}

void TEditMsg::Save(TDataAccess& db)
{
    // A new object is inserted, a modified one updated; otherwise nothing is written.
    if (m_isNew)
        db.InsertMsgEdit(ToRow());
    else if (m_isModified)
        db.UpdateMsgEdit(ToRow());
    SetFlags(false, false);
}

} // namespace tarvex
