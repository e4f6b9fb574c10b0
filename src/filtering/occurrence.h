#pragma once
// The traffic monitor of a filter: a hit counts as an occurrence hit when the filter was hit
// often enough within a time window. Each filter owns one; every hit carries a copy.

#include <QString>

namespace tarvex {

class TOccurrence {
public:
    explicit TOccurrence(int ownerId = 0) : m_ownerId(ownerId) {}

    int OwnerId() const { return m_ownerId; }
    // Copies every setting, not the owner id and not the storage flags.
    void CopyFrom(const TOccurrence& source);
    QString GetCriteriaText() const;

private:
    int m_ownerId;
};

} // namespace tarvex
