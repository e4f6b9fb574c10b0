#pragma once
// How the text of a filter hit is edited for display and sending. Each filter owns one;
// every hit carries a copy.

#include <QList>
#include <QString>

namespace tarvex {

class TEditMsg {
public:
    explicit TEditMsg(int ownerId = 0) : m_ownerId(ownerId) {}

    int OwnerId() const { return m_ownerId; }
    // Copies every setting, not the owner id and not the storage flags.
    void CopyFrom(const TEditMsg& source);
    // The text after the enabled editing steps.
    QString Apply(const QString& text) const;
    QString GetCriteriaText() const;

private:
    int m_ownerId;
};

} // namespace tarvex
