#pragma once
// The one-instance-per-home-folder lock (Settings/tarvex.lock). A lock left by a run that
// ended without its clean stop is taken over: one of a dead process, one whose contents
// cannot be read (empty, NUL bytes), and one written on another host (a home folder copied or
// a host renamed), unless its holder is alive here. A lock that cannot be made says why.

#include <QLockFile>
#include <QString>
#include <QStringList>

namespace tarvex {

class TInstanceLock {
public:
    enum class TResult { Acquired, HeldElsewhere, Failed };

    explicit TInstanceLock(const QString& path);

    // Creates the folder when needed and takes the lock; Problem says why when it fails.
    TResult Acquire();
    const QString& Problem() const { return m_problem; }
    // One line for each stale lock that was taken over.
    const QStringList& Notes() const { return m_notes; }

private:
    bool TakeOverStaleLock();

    QString m_path;
    QLockFile m_lock;
    QString m_problem;
    QStringList m_notes;
};

} // namespace tarvex
