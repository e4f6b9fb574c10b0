#pragma once
// The stored state of a part that lives inside its owner rather than in a list (editing rules,
// traffic monitor, popup definition): new until first stored, modified when a setter changed a
// value since it was last loaded or saved.

namespace tarvex {

class TStorageFlags {
public:
    bool IsNew() const { return m_isNew; }
    bool IsModified() const { return m_isModified; }
    void SetFlags(bool isNew, bool isModified)
    {
        m_isNew = isNew;
        m_isModified = isModified;
    }

protected:
    // Stores the value and marks the part modified when it differs.
    template <class T> void Change(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        m_isModified = true;
    }

    bool m_isNew = true;
    bool m_isModified = false;
};

} // namespace tarvex
