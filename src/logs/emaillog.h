#pragma once
// The failed-mail log: one entry per failed attempt of an e-mail (recipients, subject, the
// server's answer, and whether it will be tried again), and one when a stop leaves e-mails
// unsent. The sending thread and the sender write it; it never holds a credential, because
// the answers come from the server and the texts from the e-mails.

#include "logs/customlog.h"

namespace tarvex {

class TEmailLog : public TCustomLog {
public:
    TEmailLog();

    QString TitleName() const override { return QStringLiteral("Email Log"); }

    // `retry` says what happens next ("retried in 2 s (trial 1 of 3)", "not retried: ...").
    void AddFailure(const QString& recipients, const QString& subject, const QString& answer,
                    const QString& retry);

protected:
    // "Email No: N (time)", then the entry's lines, then an empty line.
    QString FormatEntry(int number, const QString& caption, const QString& text,
                        const QString& extra) const override;
};

} // namespace tarvex
