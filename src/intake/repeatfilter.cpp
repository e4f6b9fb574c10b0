/*
 * Keeps recent first copies in a deque in arrival order, with a per-capcode list of their keys.
 * Because keys are consecutive, a key minus the front page's key gives its deque index. Mark
 * expires old pages, then compares the incoming text with each earlier page of the same capcode.
 * Forget only flags a page as Gone, which keeps it in place so the indexes stay valid.
 */
#include "intake/repeatfilter.h"

#include <algorithm>

namespace tarvex {

namespace {

constexpr QChar kDamaged = QChar(0xFFFD);

QString WithoutTrailingBlanks(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    return text.left(end);
}

} // namespace

bool TRepeatFilter::SameText(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && a[i] != kDamaged && b[i] != kDamaged)
            return false;
    }
    return true;
}

void TRepeatFilter::Expire(TDateTime now, TDateTime window)
{
    // Pages are popped from the front only, which keeps the keys consecutive. The loop stops below
    // MaxPages, so the push in Mark leaves at most MaxPages.
    while (!m_pages.empty() &&
           (int(m_pages.size()) >= MaxPages || m_pages.front().Time < now - window)) {
        const TPage& oldest = m_pages.front();
        auto found = m_byCapcode.find(oldest.Capcode);
        if (found != m_byCapcode.end()) {
            std::erase(found->second, oldest.Key);
            if (found->second.empty())
                m_byCapcode.erase(found);
        }
        m_pages.pop_front();
    }
}

void TRepeatFilter::Mark(TVelMessage& page)
{
    const int seconds = m_windowSeconds.load();
    if (seconds <= 0) {
        if (!m_pages.empty()) {
            m_pages.clear();
            m_byCapcode.clear();
        }
        return;
    }
    // The window is converted to days to match TDateTime differences: 30 seconds gives about
    // 0.000347.
    const TDateTime window = seconds / 86400.0;
    Expire(page.TimeReceived, window);
    const QString text = WithoutTrailingBlanks(page.MsgText);
    auto found = m_byCapcode.find(page.Capcode);
    if (found != m_byCapcode.end()) {
        for (quint64 key : found->second) {
            const TPage& earlier = m_pages[size_t(key - m_pages.front().Key)];
            // A clock set back puts a page before the earlier one: still within the window.
            if (!earlier.Gone && page.TimeReceived - earlier.Time <= window &&
                SameText(earlier.Text, text)) {
                page.RepeatKey = key;
                page.Repeat = true;
                return;
            }
        }
    }
    const quint64 key = m_nextKey++;
    m_pages.push_back({key, page.Capcode, page.TimeReceived, text, false});
    m_byCapcode[page.Capcode].push_back(key);
    page.RepeatKey = key;
}

void TRepeatFilter::Forget(quint64 key)
{
    if (m_pages.empty() || key < m_pages.front().Key || key > m_pages.back().Key)
        return;
    m_pages[size_t(key - m_pages.front().Key)].Gone = true;
}

} // namespace tarvex
