#pragma once
// The stored columns of a table grid: one TVelField per column (table GridField), grouped by
// the grid's name in a TVelFields, which keeps them sorted by position so that list index and
// column index agree.

#include "core/object.h"

#include <QString>

namespace tarvex {

class TDataAccess;

class TVelField : public TVelObjectId {
public:
    TVelField(int id, TVelObjectList* owner);

    int FieldWidth() const { return m_width; }
    int FieldPosition() const { return m_position; }
    int MsgDisplayTag() const { return m_tag; }
    bool FieldVisible() const { return m_visible; }
    const QString& OwnerGrid() const { return m_ownerGrid; }

    void SetFieldWidth(int width) { Change(m_width, width); }
    void SetFieldPosition(int position) { Change(m_position, position); }
    void SetMsgDisplayTag(int tag) { Change(m_tag, tag); }
    void SetFieldVisible(bool visible) { Change(m_visible, visible); }
    // Compared ignoring letter case.
    void SetOwnerGrid(const QString& grid);
    // The column title. Raises EVelIncompleteObject for an empty title; a title that another
    // column of the list has (ignoring case) leaves the title as it was.
    void SetTitle(const QString& title);

    void Insert() override;
    void Update() override;
    void Delete() override;
    void Load() override;
    void CopyFrom(const TVelObject&) override {}
    void Describe(QStringList& lines) const override;

private:
    TDataAccess& Db() const;

    int m_width = 64;
    int m_position = 0;
    int m_tag = 0;
    bool m_visible = true;
    QString m_ownerGrid;
};

class TVelFields : public TVelObjectListId {
public:
    // db is not owned; a list without one is never stored.
    TVelFields(const QString& ownerGrid, TDataAccess* db);

    TDataAccess* Database() const { return m_db; }
    const QString& OwnerGrid() const { return m_ownerGrid; }
    TVelField* Field(int index) const { return ItemAs<TVelField>(index); }
    TVelField* AddField(int id) { return AddNew<TVelField>(id); }

    QString GetTypeName() const override { return QStringLiteral("Fields"); }
    // The grid's column records, sorted by position.
    void Load(const TProgress& progress = {}) override;
    // Always asks, whatever `confirm` says; renumbers and saves the rest either way.
    bool Delete(TVelObject* object, bool confirm) override;
    // Unique over every grid: the smallest id no GridField row has.
    int NextFreeId() const override;

    void SetTagRange(int minTag, int maxTag);
    int MinTag() const { return m_minTag; }
    int MaxTag() const { return m_maxTag; }
    TVelField* FindByTag(int tag) const;
    // The smallest tag of the range that no column shows, or -1.
    int FirstFreeTag() const;
    TVelField* FindByTitle(const QString& title) const
    {
        return static_cast<TVelField*>(FindByName(title));
    }
    bool TitleExists(const QString& title) const { return FindByTitle(title) != nullptr; }
    void SortByPosition();
    // Sorted, then positions 1, 2, 3 ... in list order.
    void Renumber();
    // Copies of the source's fields (same ids, values and storage flags).
    void AssignFields(const TVelFields& source);

private:
    QString m_ownerGrid;
    TDataAccess* m_db;
    int m_minTag = 0;
    int m_maxTag = -1;
};

} // namespace tarvex
