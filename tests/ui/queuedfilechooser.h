#pragma once
// A file chooser for the dialog tests: answers each file choice from a queue (an empty answer
// is a cancelled dialog) and records what was asked.

#include "ui/filechooser.h"

#include <deque>
#include <vector>

namespace tarvex::test {

class TQueuedFileChooser : public TFileChooser {
public:
    TQueuedFileChooser() { InstallFileChooser(this); }
    ~TQueuedFileChooser() override { InstallFileChooser(nullptr); }

    void Queue(const QString& path) { m_answers.push_back(path); }
    const std::vector<TFileRequest>& Requests() const { return m_requests; }

    QString OpenFile(QWidget*, const TFileRequest& request) override { return Answer(request); }
    QString SaveFile(QWidget*, const TFileRequest& request) override { return Answer(request); }

private:
    QString Answer(const TFileRequest& request)
    {
        m_requests.push_back(request);
        if (m_answers.empty())
            return QString();
        const QString path = m_answers.front();
        m_answers.pop_front();
        return path;
    }

    std::deque<QString> m_answers;
    std::vector<TFileRequest> m_requests;
};

} // namespace tarvex::test
