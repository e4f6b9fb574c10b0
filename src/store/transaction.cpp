#include "store/transaction.h"

#include "store/dataaccess.h"

namespace tarvex {

TTransaction::TTransaction(TDataAccess& db) : m_db(db) { db.BeginTransaction(); }

TTransaction::~TTransaction()
{
    if (m_done)
        return;
    try {
        m_db.Rollback();
    } catch (...) {
        // Leaving a failed scope: the original error is the one that matters.
    }
}

void TTransaction::Commit()
{
    if (m_done)
        return;
    m_done = true;
    m_db.Commit();
}

} // namespace tarvex
