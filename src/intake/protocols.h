#pragma once
// The table of paging protocols that turns the receiver's protocol id into the name stored
// with each message. Loaded once at start-up from section Protocols, read-only afterwards.

#include "core/object.h"

#include <QString>
#include <vector>

namespace tarvex {

struct TVelProtocolRec {
    int Id = 0;
    QString Name; // at most 10 characters
};

class TVelProtocols {
public:
    static constexpr int MaxNameLength = 10;

    // Reads section Protocols; writes the defaults (Pocsag=1, Flex=2, Golay=4) when it is
    // missing or empty. A value that is not a decimal integer raises EVelException.
    void Load(const TProgress& progress = {});
    // The name of the first entry with the id, or empty.
    QString FindName(int id) const;
    // The first entry whose name equals the text ignoring case, or nullptr.
    const TVelProtocolRec* FindByName(const QString& name) const;
    int Count() const { return static_cast<int>(m_entries.size()); }
    const TVelProtocolRec* Items(int index) const;

private:
    std::vector<TVelProtocolRec> m_entries;
};

} // namespace tarvex
