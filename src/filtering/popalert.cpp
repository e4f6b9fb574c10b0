/*
 * Holds one popup definition for an owner id and kind, and maps it to and from a TPopAlertRow.
 * Indexed accessors (Dim, ColourAt, Usage) read and set fields by number. The title, font name and
 * format setters check their own input and set m_isModified themselves; the other setters go
 * through Change. Load feeds stored values through the setters, takes the format as stored and
 * then clears m_isModified. Save inserts while m_isNew holds, and otherwise updates only when the
 * definition is modified.
 */
#include "filtering/popalert.h"

#include "core/messageboxes.h"
#include "core/textutils.h"
#include "notify/outmsg.h"
#include "store/dataaccess.h"

namespace tarvex {

TPopAlert::TPopAlert(int ownerId, int ownerKind) : m_ownerId(ownerId), m_ownerKind(ownerKind)
{
    // The constructor relies on Reset for the display defaults; fields Reset does not touch keep
    // their in-class initial values.
    Reset();
}

void TPopAlert::Reset()
{
    // Enabled, font style and the traffic-monitor usage are not set here, so on a live definition
    // they keep their current values.
    Lines.clear();
    // The default title is the name OwnerKindName gives for the kind, a space and the owner id, so
    // id 12 ends in " 12".
    m_title = QStringLiteral("%1 %2").arg(OwnerKindName(m_ownerKind)).arg(m_ownerId);
    m_width = 245;
    m_height = 161;
    m_colour = 0xFFFF80;
    m_fontColour = 0x0000FF;
    m_doFlash = true;
    m_flashInterval = 150;
    m_timeout = 0;
    m_fontName = QStringLiteral("Arial");
    m_fontSize = 10;
    m_formatStr = QStringLiteral("Test");
    m_filterHitOn = true;
}

bool TPopAlert::Usage(int index) const
{
    if (index == 0)
        return m_filterHitOn;
    if (index == 1)
        return m_occurrenceHitOn;
    return false;
}

int TPopAlert::GetUsageBits() const
{
    // Bit 1 is filter hits and bit 2 traffic-monitor hits: both on gives 3, only the second gives
    // 2. SetUsageBits reads the same layout.
    return (m_filterHitOn ? 1 : 0) | (m_occurrenceHitOn ? 2 : 0);
}

int TPopAlert::Dim(int index) const
{
    switch (index) {
    case pdWidth:
        return m_width;
    case pdHeight:
        return m_height;
    case pdFontSize:
        return m_fontSize;
    case pdFlashInterval:
        return m_flashInterval;
    case pdTimeout:
        return m_timeout;
    default:
        return -1;
    }
}

TColor TPopAlert::ColourAt(int index) const
{
    return index == 0 ? m_colour : index == 1 ? m_fontColour : 0;
}

void TPopAlert::SetEnabled(bool value)
{
    Change(m_enabled, value);
}

void TPopAlert::SetDim(int index, int value)
{
    switch (index) {
    case pdWidth:
        Change(m_width, value);
        break;
    case pdHeight:
        Change(m_height, value);
        break;
    case pdFontSize:
        Change(m_fontSize, value);
        break;
    case pdFlashInterval:
        Change(m_flashInterval, value);
        break;
    case pdTimeout:
        Change(m_timeout, value);
        break;
    default:
        break;
    }
}

void TPopAlert::SetColour(int index, TColor colour)
{
    if (index == 0)
        Change(m_colour, colour);
    else if (index == 1)
        Change(m_fontColour, colour);
}

void TPopAlert::SetDoFlash(bool value)
{
    Change(m_doFlash, value);
}

void TPopAlert::SetFontStyleBits(int bits)
{
    // Only the four TFontStyleBit bits are kept: 0x1F is stored as 0x0F.
    Change(m_fontStyle, bits & 0x0F);
}

void TPopAlert::SetUsage(int index, bool value)
{
    if (index == 0)
        Change(m_filterHitOn, value);
    else if (index == 1)
        Change(m_occurrenceHitOn, value);
}

void TPopAlert::SetUsageBits(int bits)
{
    // These are plain assignments: unlike SetUsage, nothing here touches the modified state.
    m_filterHitOn = (bits & 1) != 0;
    m_occurrenceHitOn = (bits & 2) != 0;
}

void TPopAlert::SetFontName(const QString& name)
{
    // A name equal ignoring case, such as "arial" against "Arial", leaves the stored spelling and
    // the modified state as they are.
    if (SameTextAscii(name, m_fontName))
        return;
    m_fontName = name;
    m_isModified = true;
}

void TPopAlert::SetTitle(const QString& title)
{
    if (title.isEmpty())
        return;
    m_title = title;
    m_isModified = true;
}

void TPopAlert::SetFormatStr(const QString& text)
{
    // Compared exactly: a change of letter case alone is a change the user wants to keep.
    if (text == m_formatStr || text.count(QLatin1Char('<')) != text.count(QLatin1Char('>')))
        return;
    // Only the counts are compared, not their order: "<a>" and "><" both pass, while "<a" is
    // refused and the old format stays.
    m_formatStr = text;
    m_isModified = true;
}

void TPopAlert::CopyFrom(const TPopAlert& source)
{
    // The kind is assigned directly. The id is never copied, so Save still writes the copy under
    // its own PopId.
    m_ownerKind = source.m_ownerKind;
    // An empty source title leaves this title as it was, and an unbalanced source format is not
    // copied, so the copy can differ from the source in these two fields.
    SetTitle(source.m_title);
    SetDim(pdWidth, source.m_width);
    SetDim(pdHeight, source.m_height);
    SetDim(pdFontSize, source.m_fontSize);
    SetDim(pdFlashInterval, source.m_flashInterval);
    SetDim(pdTimeout, source.m_timeout);
    SetColour(0, source.m_colour);
    SetColour(1, source.m_fontColour);
    SetFontName(source.m_fontName);
    SetFontStyleBits(source.m_fontStyle);
    SetDoFlash(source.m_doFlash);
    SetFormatStr(source.m_formatStr);
    // Lines are the already expanded text, copied as a whole with no check.
    Lines = source.Lines;
    SetEnabled(source.m_enabled);
    SetUsage(0, source.m_filterHitOn);
    SetUsage(1, source.m_occurrenceHitOn);
}

QString TPopAlert::GetCaption() const
{
    return QString::fromLatin1(AppTitle) + QStringLiteral(" - ") + m_title;
}

void TPopAlert::Load(TDataAccess& db)
{
    TPopAlertRow row;
    row.PopId = m_ownerId;
    // When no row is found, every field keeps its current value and m_isNew stays as it was.
    if (db.LoadPopAlert(row, m_ownerKind)) {
        SetEnabled(row.Enabled);
        SetTitle(row.Title);
        SetDim(pdWidth, row.Width);
        SetDim(pdHeight, row.Height);
        SetColour(0, row.Colour);
        SetColour(1, row.FontColour);
        SetFontName(row.FontName);
        SetDim(pdFontSize, row.FontSize);
        SetFontStyleBits(row.FontStyle);
        SetDoFlash(row.DoFlash);
        SetDim(pdFlashInterval, row.FlashInterval);
        SetDim(pdTimeout, row.Timeout);
        // A stored format is taken as it is, even with unbalanced brackets.
        m_formatStr = row.FormatStr;
        SetUsageBits(row.UsageFlag);
        m_isNew = false;
    }
    // This is cleared after the setters above have run, so a freshly loaded definition counts as
    // unmodified.
    m_isModified = false;
}

void TPopAlert::Save(TDataAccess& db)
{
    TPopAlertRow row;
    row.PopId = m_ownerId;
    row.Enabled = m_enabled;
    row.Title = m_title;
    row.Width = m_width;
    row.Height = m_height;
    row.Colour = m_colour;
    row.FontColour = m_fontColour;
    row.FontName = m_fontName;
    row.FontSize = m_fontSize;
    row.FontStyle = m_fontStyle;
    row.DoFlash = m_doFlash;
    row.FlashInterval = m_flashInterval;
    row.Timeout = m_timeout;
    row.FormatStr = m_formatStr;
    row.UsageFlag = GetUsageBits();
    // A new definition is inserted even when unmodified; an existing one is written only when
    // modified.
    if (m_isNew)
        db.InsertPopAlert(row, m_ownerKind);
    else if (m_isModified)
        db.UpdatePopAlert(row, m_ownerKind);
    SetFlags(false, false);
}

} // namespace tarvex
