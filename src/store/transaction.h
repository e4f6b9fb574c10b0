#pragma once
// A scoped database transaction: everything between its creation and Commit takes effect
// together, or, when the scope is left without Commit (an exception), not at all. Nested
// scopes become savepoints of the outer transaction.

namespace tarvex {

class TDataAccess;

class TTransaction {
public:
    explicit TTransaction(TDataAccess& db);
    ~TTransaction();
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;

    void Commit();

private:
    TDataAccess& m_db;
    bool m_done = false;
};

} // namespace tarvex
