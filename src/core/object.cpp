/*
 * Implements the shared behaviour of configuration objects and the lists that own them. A list
 * holds its objects through unique_ptr in insertion order. It also keeps m_byId, which maps each
 * id to how many objects have it and which comes first in list order; every add, removal, id
 * change and sort must keep this map in step. Each object points back to the list holding it
 * through m_list, so SetId can re-index it, and the list clears that pointer when the object
 * leaves. The duplicate checks, duplicate messages and AddNew differ between id-keyed and
 * name-keyed lists.
 */
#include "core/object.h"

#include "core/exceptions.h"
#include "core/textutils.h"

#include <algorithm>

namespace tarvex {

bool TVelObject::StorageFlag(int index) const
{
    switch (index) {
    case 0:
        return m_isNew;
    case 1:
        return m_isModified;
    default:
        return false;
    }
}

void TVelObject::SetStorageFlag(int index, bool value)
{
    if (index == 0)
        m_isNew = value;
    else if (index == 1)
        m_isModified = value;
}

void TVelObject::SetFlags(bool isNew, bool isModified)
{
    m_isNew = isNew;
    m_isModified = isModified;
}

void TVelObject::SetName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    m_isModified = true;
}

void TVelObject::SetId(int id)
{
    if (id == m_id)
        return;
    // The old id must be unindexed before m_id changes, because Unindex finds the slot by the
    // object's current id.
    if (m_list)
        m_list->Unindex(*this);
    m_id = id;
    // IndexInPlace, not IndexAppended: the object may sit anywhere in the list, so it becomes the
    // slot's first only if it comes before the current first.
    if (m_list)
        m_list->IndexInPlace(*this);
}

void TVelObject::Save()
{
    // A new object is inserted even if it is also modified, and an unchanged stored object writes
    // nothing. If Insert or Update throws, the flags stay as they were.
    if (m_isNew)
        Insert();
    else if (m_isModified)
        Update();
    SetFlags(false, false);
}

void TVelObject::Describe(QStringList& lines) const
{
    lines << QStringLiteral("%1 Id: %2").arg(SentenceCase(m_typeName)).arg(m_id);
    lines << QStringLiteral("%1 Name: %2").arg(SentenceCase(m_typeName), m_name);
}

static QString IncompleteText(const QString& typeName, const QString& what)
{
    return QStringLiteral("Could not create %1 without %2").arg(WithArticle(typeName), what);
}

TVelObjectId::TVelObjectId(const QString& typeName, int id, TVelObjectList* owner)
    : TVelObject(typeName)
{
    // The checks come before any state is set, so an object that throws never reaches a list.
    if (id <= 0)
        throw EVelIncompleteObject(IncompleteText(typeName, QStringLiteral("id")));
    if (!owner)
        throw EVelIncompleteObject(IncompleteText(typeName, QStringLiteral("an owner")));
    // m_list is still null here, so SetId touches no index; the list indexes the object when Add
    // takes it.
    SetId(id);
    SetName(QStringLiteral("%1 %2").arg(TitleCase(typeName)).arg(id));
    SetOwner(owner);
    // SetName above marks the object modified, so the flags are reset last, to new and unmodified.
    SetFlags(true, false);
}

TVelObjectName::TVelObjectName(const QString& typeName, const QString& name,
                               TVelObjectList* owner)
    : TVelObject(typeName)
{
    if (name.isEmpty())
        throw EVelIncompleteObject(IncompleteText(typeName, QStringLiteral("a name")));
    if (!owner)
        throw EVelIncompleteObject(IncompleteText(typeName, QStringLiteral("an owner")));
    SetName(name);
    SetOwner(owner);
    // The id comes from the ids the owner holds now, so two objects built before either is added
    // get the same id.
    SetId(owner->NextFreeId());
    SetFlags(true, false);
}

bool TVelEnumerator::MoveNext()
{
    // m_index starts at -1, so the first call moves to 0. On an empty list Count() - 1 is -1, and
    // the call returns false.
    if (m_index < m_list->Count() - 1) {
        ++m_index;
        return true;
    }
    return false;
}

// Items gives nullptr for an index out of range, as before the first MoveNext.
TVelObject* TVelEnumerator::Current() const { return m_list->Items(m_index); }

// Freed through Clear, so that an object's destructor never finds the list half gone.
TVelObjectList::~TVelObjectList()
{
    Clear();
}

void TVelObjectList::Load(const TProgress& progress)
{
    // An empty function is skipped, because calling an empty std::function throws
    // std::bad_function_call.
    if (progress)
        progress(QStringLiteral("Loading %1...").arg(m_caption));
}

void TVelObjectList::SaveAll()
{
    for (auto& item : m_items)
        item->Save();
}

bool TVelObjectList::Delete(TVelObject* object, bool confirm)
{
    if (!object)
        return false;
    if (confirm) {
        const QString text = QStringLiteral("%1 \"%2\" will be removed permanently.%3Delete anyway?")
                                 .arg(SentenceCase(object->TypeName()), object->Name(),
                                      QStringLiteral("\r\n"));
        // A declined confirmation returns false before the stored row or the object is touched.
        if (!ConfirmDelete(text))
            return false;
    }
    // The stored row goes first; if Delete throws, the object stays in the list.
    object->Delete();
    Remove(object);
    return true;
}

int TVelObjectList::NextFreeId() const
{
    int id = 1;
    // Returns the lowest unused id: with ids 1, 2 and 4 it returns 3.
    while (m_byId.contains(id))
        ++id;
    return id;
}

int TVelObjectList::Add(std::unique_ptr<TVelObject>&& object)
{
    if (!object)
        return -1;
    // Exists is the subclass's key check (id or name), so what counts as a duplicate depends on
    // the kind of list.
    if (Exists(*object))
        throw EVelDuplicateObject(DuplicateText(*object));
    // The reference is taken before the move empties `object`.
    TVelObject& added = *object;
    m_items.push_back(std::move(object));
    added.m_list = this;
    IndexAppended(added);
    return Count() - 1;
}

void TVelObjectList::Clear()
{
    // The list is empty before the first object is freed.
    std::vector<std::unique_ptr<TVelObject>> items;
    items.swap(m_items);
    m_byId.clear();
    // The objects are detached here and freed when `items` goes out of scope.
    for (auto& item : items)
        item->m_list = nullptr;
}

TVelObject* TVelObjectList::Items(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_items[static_cast<size_t>(index)].get();
}

int TVelObjectList::IndexOf(const TVelObject* object) const
{
    // A linear scan by pointer; Remove, Extract and IndexInPlace each pay this cost.
    for (int i = 0; i < Count(); ++i) {
        if (m_items[static_cast<size_t>(i)].get() == object)
            return i;
    }
    return -1;
}

TVelObject* TVelObjectList::FindById(int id) const
{
    const auto slot = m_byId.find(id);
    // With several objects of one id, this is the first of them in list order.
    return slot == m_byId.end() ? nullptr : slot->second.First;
}

TVelObject* TVelObjectList::FindByName(const QString& name) const
{
    for (const auto& item : m_items) {
        if (SameTextAscii(item->Name(), name))
            return item.get();
    }
    return nullptr;
}

TVelObject* TVelObjectList::FindByIdAndName(int id, const QString& name) const
{
    const auto slot = m_byId.find(id);
    if (slot == m_byId.end())
        return nullptr;
    // A lone object of that id is checked directly. Otherwise the list is scanned in order,
    // because the slot knows only the first object.
    if (slot->second.Count == 1) {
        TVelObject* only = slot->second.First;
        return SameTextAscii(only->Name(), name) ? only : nullptr;
    }
    for (const auto& item : m_items) {
        if (item->Id() == id && SameTextAscii(item->Name(), name))
            return item.get();
    }
    return nullptr;
}

int TVelObjectList::Remove(TVelObject* object)
{
    const int index = IndexOf(object);
    if (index >= 0)
        TakeAt(index); // freed here
    return index;
}

std::unique_ptr<TVelObject> TVelObjectList::Extract(TVelObject* object)
{
    const int index = IndexOf(object);
    return index < 0 ? nullptr : TakeAt(index);
}

std::unique_ptr<TVelObject> TVelObjectList::TakeAt(int index)
{
    std::unique_ptr<TVelObject> taken = std::move(m_items[static_cast<size_t>(index)]);
    // erase shifts every later object down by one, so indexes held by callers past this point go
    // stale.
    m_items.erase(m_items.begin() + index);
    // Unindex runs after erase, so when the taken object was first for its id, the next one still
    // in the list becomes first.
    Unindex(*taken);
    taken->m_list = nullptr;
    return taken;
}

void TVelObjectList::Sort(const std::function<bool(const TVelObject&, const TVelObject&)>& less)
{
    // stable_sort keeps objects that compare equal in their earlier order.
    std::stable_sort(m_items.begin(), m_items.end(),
                     [&less](const auto& a, const auto& b) { return less(*a, *b); });
    // Which of several objects of one id comes first may have changed.
    RebuildIndex();
}

void TVelObjectList::IndexAppended(TVelObject& object)
{
    TIdSlot& slot = m_byId[object.Id()];
    // An appended object is last, so it becomes first only when the slot was empty.
    if (slot.Count++ == 0)
        slot.First = &object;
}

void TVelObjectList::IndexInPlace(TVelObject& object)
{
    TIdSlot& slot = m_byId[object.Id()];
    // Count grows in every case. The two IndexOf scans compare positions: an object at index 1
    // replaces a first at index 3.
    if (slot.Count++ == 0 || IndexOf(&object) < IndexOf(slot.First))
        slot.First = &object;
}

void TVelObjectList::Unindex(const TVelObject& object)
{
    const auto slot = m_byId.find(object.Id());
    if (slot == m_byId.end())
        return;
    // When the last object of an id goes, its slot is removed, so FindById then returns nullptr.
    if (--slot->second.Count == 0) {
        m_byId.erase(slot);
        return;
    }
    if (slot->second.First != &object)
        return;
    // The next object of that id in list order takes its place.
    for (const auto& item : m_items) {
        if (item.get() != &object && item->Id() == object.Id()) {
            slot->second.First = item.get();
            return;
        }
    }
}

void TVelObjectList::RebuildIndex()
{
    // Every slot is recomputed from scratch in the new list order.
    m_byId.clear();
    for (const auto& item : m_items)
        IndexAppended(*item);
}

static QString DuplicateMessage(const TVelObject& object, const QString& keyName,
                                const QString& key)
{
    return QStringLiteral("%1 with the %2 \"%3\" already exists")
        .arg(SentenceCase(object.TypeName()), keyName, key);
}

bool TVelObjectListId::Exists(const TVelObject& object) const
{
    // For id lists, a duplicate is any object already holding the same id.
    return FindById(object.Id()) != nullptr;
}

QString TVelObjectListId::DuplicateText(const TVelObject& object) const
{
    return DuplicateMessage(object, QStringLiteral("ID"), QString::number(object.Id()));
}

TVelObject* TVelObjectListId::AddNew(int id, const TIdObjectFactory& make)
{
    // The factory gets this list as owner; the object's constructor may throw before anything is
    // added.
    std::unique_ptr<TVelObject> object = make(id, this);
    TVelObject* raw = object.get();
    Add(std::move(object)); // a duplicate leaves it in `object`, which frees it on unwinding
    return raw;
}

bool TVelObjectListId::DeleteById(int id, bool confirm)
{
    TVelObject* object = FindById(id);
    // An unknown id returns false without asking.
    return object ? Delete(object, confirm) : false;
}

bool TVelObjectListName::Exists(const TVelObject& object) const
{
    // Names compare ignoring letter case, so "Pump" and "pump" clash.
    return FindByName(object.Name()) != nullptr;
}

QString TVelObjectListName::DuplicateText(const TVelObject& object) const
{
    return DuplicateMessage(object, QStringLiteral("name"), object.Name());
}

TVelObject* TVelObjectListName::AddNew(const QString& name, const TNameObjectFactory& make)
{
    std::unique_ptr<TVelObject> object = make(name, this);
    TVelObject* raw = object.get();
    Add(std::move(object));
    return raw;
}

bool TVelObjectListName::DeleteByName(const QString& name, bool confirm)
{
    TVelObject* object = FindByName(name);
    return object ? Delete(object, confirm) : false;
}

} // namespace tarvex
