#pragma once
// The popup definition of a filter or an alarm; every filter hit carries a copy.

#include <QString>

namespace tarvex {

class TPopAlert {
public:
    TPopAlert(int ownerId, int ownerKind) : m_ownerId(ownerId), m_ownerKind(ownerKind) {}

    int OwnerId() const { return m_ownerId; }
    int OwnerKind() const { return m_ownerKind; }
    void CopyFrom(const TPopAlert& source);
    // Puts the display settings back to their defaults.
    void Reset();

private:
    int m_ownerId;
    int m_ownerKind;
};

} // namespace tarvex
