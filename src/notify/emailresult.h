#pragma once
// The outcome of one e-mail as the sending thread posts it to the sender on the
// user-interface thread.

#include "core/threadinfo.h"
#include "intake/events.h"

#include <memory>

namespace tarvex {

struct TEmailResult {
    qint64 MailId = 0;
    int Tag = -1; // the report id, or -1
    QString Recipients;
    bool Success = false;
    QString Text;
};

// WM_EMAIL_REPORT_RESULT for a report's e-mail (Tag > 0), otherwise WM_EMAIL_RESULT.
class TEmailResultEvent : public TCreditedEvent {
public:
    explicit TEmailResultEvent(const TEmailResult& result)
        : TCreditedEvent(result.Tag > 0 ? WM_EMAIL_REPORT_RESULT : WM_EMAIL_RESULT),
          Info(std::make_unique<TVelThreadInfo>(TVelThreadInfo{result.Text, result.Success})),
          MailId(result.MailId), Tag(result.Tag), Recipients(result.Recipients)
    {
    }
    ~TEmailResultEvent() override { Receive(); } // before the record is freed

    TEmailResult Result() const
    {
        return TEmailResult{MailId, Tag, Recipients, Info->Success, Info->Text};
    }

    std::unique_ptr<TVelThreadInfo> Info;
    const qint64 MailId;
    const int Tag;
    const QString Recipients;
};

} // namespace tarvex
