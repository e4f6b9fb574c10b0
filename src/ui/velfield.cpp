/*
 * Stores grid columns: each TVelField maps to a GridField row through FieldRow and the data access
 * insert, update, delete and load calls. Its setters mark it modified through Change or
 * MarkModified. TVelFields loads one grid's rows from the keys the database lists and keeps them
 * ordered by FieldPosition. It hands out ids that are unused by both the stored rows and its own
 * unsaved items, and finds free display tags in a set range. Deleting a field renumbers the
 * positions and saves every remaining field.
 */
#include "ui/velfield.h"

#include "core/exceptions.h"
#include "core/textutils.h"
#include "store/dataaccess.h"

#include <algorithm>

namespace tarvex {

TVelField::TVelField(int id, TVelObjectList* owner)
    : TVelObjectId(QStringLiteral("field"), id, owner)
{
}

void TVelField::SetOwnerGrid(const QString& grid)
{
    // The same grid name, ignoring ASCII case, is no change, so nothing is marked modified.
    if (SameTextAscii(grid, m_ownerGrid))
        return;
    m_ownerGrid = grid;
    MarkModified();
}

void TVelField::SetTitle(const QString& title)
{
    if (title.isEmpty())
        throw EVelIncompleteObject(QStringLiteral("A field name cannot be an empty string"));
    // A title that another field of the list already has leaves this one unchanged, without any
    // error.
    const TVelObject* same = Owner() ? Owner()->FindByName(title) : nullptr;
    if (same && same != this)
        return;
    if (same == this && title.compare(Name(), Qt::CaseSensitive) != 0)
        return; // a change of letter case alone is not taken
    SetName(title);
}

TDataAccess& TVelField::Db() const
{
    // The owner is taken to be a TVelFields. RequireDatabase is given a label naming the field for
    // the case where the list has no database.
    return RequireDatabase(static_cast<TVelFields*>(Owner())->Database(),
                           QStringLiteral("Field \"%1\"").arg(Name()));
}

static TGridFieldRow FieldRow(const TVelField& field)
{
    // Every stored member is mapped into the row; Insert and Update share it.
    return TGridFieldRow{.FieldId = field.Id(),
                         .FieldTitle = field.Name(),
                         .FieldWidth = field.FieldWidth(),
                         .FieldPosition = field.FieldPosition(),
                         .FieldVisible = field.FieldVisible(),
                         .MsgDisplayTag = field.MsgDisplayTag(),
                         .OwnerGrid = field.OwnerGrid()};
}

void TVelField::Insert()
{
    Db().InsertGridField(FieldRow(*this));
}

void TVelField::Update()
{
    Db().UpdateGridField(FieldRow(*this));
}

void TVelField::Delete()
{
    Db().DeleteGridField(Id());
}

void TVelField::Load()
{
    // Only the id is set here; LoadGridField fills in the rest when the row exists.
    TGridFieldRow row{.FieldId = Id()};
    if (Db().LoadGridField(row)) {
        SetName(row.FieldTitle);
        m_width = row.FieldWidth;
        m_position = row.FieldPosition;
        m_visible = row.FieldVisible;
        m_tag = row.MsgDisplayTag;
        m_ownerGrid = row.OwnerGrid;
    }
    // The flags are cleared even when no row was found, so a missing row leaves the defaults
    // marked as neither new nor modified.
    SetFlags(false, false);
}

void TVelField::Describe(QStringList& lines) const
{
    TVelObject::Describe(lines);
    lines << QStringLiteral("Grid Name: ") + m_ownerGrid;
    lines << QStringLiteral("Field Position: %1").arg(m_position);
    lines << QStringLiteral("Field Width:%1").arg(m_width);
    lines << QStringLiteral("Field Tag: %1").arg(m_tag);
    lines << QStringLiteral("Visible: ") +
                 (m_visible ? QStringLiteral("Yes") : QStringLiteral("No"));
}

// --- TVelFields ----------------------------------------------------------------------------

TVelFields::TVelFields(const QString& ownerGrid, TDataAccess* db)
    : TVelObjectListId(QStringLiteral("Fields")), m_ownerGrid(ownerGrid), m_db(db)
{
}

void TVelFields::Load(const TProgress& progress)
{
    // The list is cleared first, so a list without a database is empty after Load.
    Clear();
    if (!m_db)
        return;
    QStringList keys;
    m_db->GridFieldKeys(keys, m_ownerGrid);
    for (const QString& key : keys) {
        // Keys are converted with toInt, and a key for which AddField returns null is skipped.
        if (TVelField* field = AddField(key.toInt()))
            field->Load();
    }
    // Sorting makes the list index equal the column index.
    SortByPosition();
}

bool TVelFields::Delete(TVelObject* object, bool)
{
    // confirm is ignored and true is always passed on.
    const bool deleted = TVelObjectListId::Delete(object, true);
    // Renumber and SaveAll run even when nothing was deleted.
    Renumber();
    SaveAll();
    return deleted;
}

int TVelFields::NextFreeId() const
{
    if (!m_db)
        return TVelObjectListId::NextFreeId();
    // Unsaved fields of this list count too: they take their ids before they are stored.
    int id = m_db->NextGridFieldId();
    // Starts from the database's next id and steps past any id in use. Example: next id 5, stored
    // ids 5 and 8, and an unsaved 6 give 7.
    std::vector<int> used = m_db->GridFieldIds();
    for (int i = 0; i < Count(); ++i)
        used.push_back(Items(i)->Id());
    std::sort(used.begin(), used.end());
    while (std::binary_search(used.begin(), used.end(), id))
        ++id;
    return id;
}

void TVelFields::SetTagRange(int minTag, int maxTag)
{
    m_minTag = minTag;
    m_maxTag = maxTag;
}

TVelField* TVelFields::FindByTag(int tag) const
{
    for (int i = 0; i < Count(); ++i) {
        if (Field(i)->MsgDisplayTag() == tag)
            return Field(i);
    }
    return nullptr;
}

int TVelFields::FirstFreeTag() const
{
    // With the default range of 0 to -1 the loop never runs and -1 is returned, so SetTagRange
    // must be called first.
    for (int tag = m_minTag; tag <= m_maxTag; ++tag) {
        if (!FindByTag(tag))
            return tag;
    }
    return -1;
}

void TVelFields::SortByPosition()
{
    Sort([](const TVelObject& a, const TVelObject& b) {
        return static_cast<const TVelField&>(a).FieldPosition() <
               static_cast<const TVelField&>(b).FieldPosition();
    });
}

void TVelFields::Renumber()
{
    SortByPosition();
    // Example: positions 3, 7 and 9 become 1, 2 and 3.
    for (int i = 0; i < Count(); ++i)
        Field(i)->SetFieldPosition(i + 1);
}

void TVelFields::AssignFields(const TVelFields& source)
{
    Clear();
    for (int i = 0; i < source.Count(); ++i) {
        const TVelField* from = source.Field(i);
        TVelField* field = AddField(from->Id());
        field->SetName(from->Name());
        field->SetFieldWidth(from->FieldWidth());
        field->SetFieldPosition(from->FieldPosition());
        field->SetFieldVisible(from->FieldVisible());
        field->SetMsgDisplayTag(from->MsgDisplayTag());
        field->SetOwnerGrid(from->OwnerGrid());
        // The flags are copied after the setters, so the copy ends with the source's new and
        // modified state, whatever the setters marked.
        field->SetFlags(from->IsNew(), from->IsModified());
    }
}

} // namespace tarvex
