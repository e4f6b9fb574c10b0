#pragma once
// Identified configuration objects and the owning lists they live in.
// Every channel, alarm, filter, recipient, user, report and grid column derives from
// TVelObject and lives in exactly one TVelObjectList, which owns it.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

namespace tarvex {

class TVelObjectList;

// Load progress: receives one status text per step.
using TProgress = std::function<void(const QString&)>;

class TVelObject {
public:
    virtual ~TVelObject() = default;
    TVelObject(const TVelObject&) = delete;
    TVelObject& operator=(const TVelObject&) = delete;

    bool IsNew() const { return m_isNew; }
    bool IsModified() const { return m_isModified; }
    // Index 0 is IsNew, 1 is IsModified; other indexes read false and write nothing.
    bool StorageFlag(int index) const;
    void SetStorageFlag(int index, bool value);
    void SetFlags(bool isNew, bool isModified);

    int Id() const { return m_id; }
    const QString& Name() const { return m_name; }
    // Marks the object modified only when the text differs (case-sensitive).
    void SetName(const QString& name);
    // The owning list or object; not owned.
    TVelObjectList* Owner() const { return m_owner; }
    const QString& TypeName() const { return m_typeName; }

    virtual QString GetTypeName() const { return m_typeName; }
    virtual void Insert() = 0;
    virtual void Update() = 0;
    virtual void Delete() = 0;
    virtual void Load() = 0;
    virtual void Save();
    virtual void CopyFrom(const TVelObject& source) = 0;
    virtual void Describe(QStringList& lines) const;

protected:
    // Concrete classes pass their kind word ("channel"), which GetTypeName then returns.
    explicit TVelObject(QString typeName) : m_typeName(std::move(typeName)) {}

    // Keeps the id index of the list that holds the object up to date.
    void SetId(int id);
    void SetOwner(TVelObjectList* owner) { m_owner = owner; }
    void MarkModified() { m_isModified = true; }
    // Stores the value and marks the object modified when it differs.
    template <class T> void Change(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        m_isModified = true;
    }

private:
    friend class TVelObjectList;

    bool m_isNew = false;
    bool m_isModified = false;
    int m_id = 0;
    QString m_name;
    TVelObjectList* m_owner = nullptr;
    // The list that holds the object, which need not be its owner; set by the list.
    TVelObjectList* m_list = nullptr;
    QString m_typeName;
};

// An object keyed by a positive id: "Channel 2" is made from the id 2.
class TVelObjectId : public TVelObject {
protected:
    // Raises EVelIncompleteObject for an id <= 0 or a missing owner.
    TVelObjectId(const QString& typeName, int id, TVelObjectList* owner);
};

// An object keyed by a non-empty name; its id is the owner's next free id.
class TVelObjectName : public TVelObject {
protected:
    // Raises EVelIncompleteObject for an empty name or a missing owner.
    TVelObjectName(const QString& typeName, const QString& name, TVelObjectList* owner);
};

// Walks a list by index; holds no lock, so use it inside the caller's lock.
class TVelEnumerator {
public:
    explicit TVelEnumerator(const TVelObjectList& list) : m_list(&list) {}
    bool MoveNext();
    TVelObject* Current() const;

private:
    const TVelObjectList* m_list;
    int m_index = -1;
};

class TVelObjectList {
public:
    virtual ~TVelObjectList();
    TVelObjectList(const TVelObjectList&) = delete;
    TVelObjectList& operator=(const TVelObjectList&) = delete;

    const QString& Caption() const { return m_caption; }
    virtual QString GetTypeName() const { return m_caption; }
    virtual bool Exists(const TVelObject& object) const = 0;
    virtual QString DuplicateText(const TVelObject& object) const = 0;
    // Reports "Loading <Caption>..."; concrete lists then read their objects.
    virtual void Load(const TProgress& progress);
    virtual void SaveAll();
    // Asks for confirmation when confirm is set, deletes the stored row, then frees the object.
    virtual bool Delete(TVelObject* object, bool confirm);
    virtual int NextFreeId() const;

    // Appends the object and returns its index; nullptr gives -1. A duplicate key raises
    // EVelDuplicateObject and leaves the object with the caller.
    int Add(std::unique_ptr<TVelObject>&& object);
    void Clear();
    TVelObject* Items(int index) const;
    template <class T> T* ItemAs(int index) const { return static_cast<T*>(Items(index)); }
    int Count() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    int IndexOf(const TVelObject* object) const;

    TVelObject* FindById(int id) const;
    // Compares names ignoring letter case.
    TVelObject* FindByName(const QString& name) const;
    TVelObject* FindByIdAndName(int id, const QString& name) const;
    // Removes and frees the object without touching the database; returns its former index.
    int Remove(TVelObject* object);
    // Takes the object out of the list without freeing it.
    std::unique_ptr<TVelObject> Extract(TVelObject* object);
    void Sort(const std::function<bool(const TVelObject&, const TVelObject&)>& less);

    void BeginRead() const { m_lock.lock_shared(); }
    void EndRead() const { m_lock.unlock_shared(); }
    void BeginWrite() const { m_lock.lock(); }
    void EndWrite() const { m_lock.unlock(); }
    std::shared_mutex& Lock() const { return m_lock; }

    TVelEnumerator GetEnumerator() const { return TVelEnumerator(*this); }

protected:
    explicit TVelObjectList(QString caption) : m_caption(std::move(caption)) {}

private:
    friend class TVelObject;

    // The objects of one id: how many the list holds and the first of them in list order.
    struct TIdSlot {
        TVelObject* First = nullptr;
        int Count = 0;
    };

    // The index changes only with the list (under the caller's exclusive lock), so that
    // readers under the shared lock may look ids up side by side.
    void IndexAppended(TVelObject& object);
    void IndexInPlace(TVelObject& object);
    void Unindex(const TVelObject& object);
    void RebuildIndex();
    std::unique_ptr<TVelObject> TakeAt(int index);

    std::vector<std::unique_ptr<TVelObject>> m_items;
    // Looking ids up one by one would make filling a list of n objects cost n * n.
    std::unordered_map<int, TIdSlot> m_byId;
    mutable std::shared_mutex m_lock;
    QString m_caption;
};

// Scoped holders of a list's lock.
class TReadLock {
public:
    explicit TReadLock(const TVelObjectList& list) : m_list(list) { m_list.BeginRead(); }
    ~TReadLock() { m_list.EndRead(); }
    TReadLock(const TReadLock&) = delete;
    TReadLock& operator=(const TReadLock&) = delete;

private:
    const TVelObjectList& m_list;
};

class TWriteLock {
public:
    explicit TWriteLock(const TVelObjectList& list) : m_list(list) { m_list.BeginWrite(); }
    ~TWriteLock() { m_list.EndWrite(); }
    TWriteLock(const TWriteLock&) = delete;
    TWriteLock& operator=(const TWriteLock&) = delete;

private:
    const TVelObjectList& m_list;
};

using TIdObjectFactory = std::function<std::unique_ptr<TVelObject>(int, TVelObjectList*)>;
using TNameObjectFactory =
    std::function<std::unique_ptr<TVelObject>(const QString&, TVelObjectList*)>;

class TVelObjectListId : public TVelObjectList {
public:
    bool Exists(const TVelObject& object) const override;
    QString DuplicateText(const TVelObject& object) const override;
    // Creates an object with the id through the factory and adds it; a duplicate frees it.
    virtual TVelObject* AddNew(int id, const TIdObjectFactory& make);
    template <class T> T* AddNew(int id)
    {
        return static_cast<T*>(AddNew(id, [](int key, TVelObjectList* owner) {
            return std::unique_ptr<TVelObject>(std::make_unique<T>(key, owner));
        }));
    }
    virtual bool DeleteById(int id, bool confirm);

protected:
    using TVelObjectList::TVelObjectList;
};

class TVelObjectListName : public TVelObjectList {
public:
    bool Exists(const TVelObject& object) const override;
    QString DuplicateText(const TVelObject& object) const override;
    virtual TVelObject* AddNew(const QString& name, const TNameObjectFactory& make);
    template <class T> T* AddNew(const QString& name)
    {
        return static_cast<T*>(AddNew(name, [](const QString& key, TVelObjectList* owner) {
            return std::unique_ptr<TVelObject>(std::make_unique<T>(key, owner));
        }));
    }
    virtual bool DeleteByName(const QString& name, bool confirm);

protected:
    using TVelObjectList::TVelObjectList;
};

} // namespace tarvex
