#include "radio/flexjoiner.h"

#include "radio/charset.h"

#include <algorithm>
#include <utility>

namespace tarvex::radio {

namespace {

constexpr std::size_t kMaxDone = 256;

} // namespace

TFlexJoiner::TFlexJoiner(TPageSink sink) : m_sink(std::move(sink)) {}

int TFlexJoiner::NextIndex(const TMessage& message, int number)
{
    if (number == 3)
        return 0;
    // Fragments after the first count 0, 1, 2, 0, ...: the next index with this number, past
    // the latest part; when the message starts with a later fragment, the earliest one.
    int index = message.Parts.empty() ? 1 : message.Parts.back().Index + 1;
    while (index == 0 || (index - 1) % 3 != number)
        ++index;
    return index;
}

void TFlexJoiner::Add(const TFlexFragment& fragment, double seconds)
{
    Expire(seconds);
    const int64_t capcode = fragment.Page.Capcode;
    for (auto done = m_done.begin(); done != m_done.end(); ++done) {
        if (done->Capcode != capcode || done->MessageNumber != fragment.MessageNumber)
            continue;
        // A late or repeated fragment of a message already delivered. Only a new first
        // fragment starts the message number again.
        if (fragment.Number != 3 || fragment.Page.Text == done->FirstText)
            return;
        m_done.erase(done);
        break;
    }
    auto message = std::find_if(m_open.begin(), m_open.end(), [&](const TMessage& m) {
        return m.Page.Capcode == capcode && m.MessageNumber == fragment.MessageNumber;
    });
    if (message == m_open.end()) {
        if (m_open.size() >= kMaxOpen) {
            // Never lost: the longest waiting one goes out as it stands.
            auto oldest = std::min_element(
                m_open.begin(), m_open.end(),
                [](const TMessage& a, const TMessage& b) { return a.LastSeen < b.LastSeen; });
            TMessage taken = std::move(*oldest);
            m_open.erase(oldest);
            Deliver(taken);
        }
        TMessage opened;
        opened.Page = fragment.Page;
        opened.Page.Text.clear();
        opened.Page.CorrectedBits = 0;
        opened.Page.DamagedWords = 0;
        opened.MessageNumber = fragment.MessageNumber;
        m_open.push_back(std::move(opened));
        message = m_open.end() - 1;
    }
    for (const TPart& part : message->Parts)
        if (part.Number == fragment.Number && part.Text == fragment.Page.Text)
            return; // heard twice
    if (fragment.Number == 3 && !message->Parts.empty() && message->Parts.front().Index == 0)
        return; // a second, different first fragment: the first one heard stands
    TPart part;
    part.Index = NextIndex(*message, fragment.Number);
    part.Number = fragment.Number;
    part.Text = fragment.Page.Text;
    const auto at = std::find_if(message->Parts.begin(), message->Parts.end(),
                                 [&](const TPart& p) { return p.Index > part.Index; });
    message->Parts.insert(at, std::move(part));
    message->Page.CorrectedBits += fragment.Page.CorrectedBits;
    message->Page.DamagedWords += fragment.Page.DamagedWords;
    message->LastSeen = seconds;
    if (!fragment.Continued) {
        message->Complete = true;
        TMessage taken = std::move(*message);
        m_open.erase(message);
        Deliver(taken);
    }
}

void TFlexJoiner::Expire(double seconds)
{
    while (!m_done.empty() && seconds - m_done.front().Seconds > kTimeoutSeconds)
        m_done.pop_front();
    for (std::size_t i = 0; i < m_open.size();) {
        if (seconds - m_open[i].LastSeen >= kTimeoutSeconds) {
            TMessage taken = std::move(m_open[i]);
            m_open.erase(m_open.begin() + static_cast<std::ptrdiff_t>(i));
            Deliver(taken);
        } else {
            ++i;
        }
    }
}

void TFlexJoiner::Flush()
{
    while (!m_open.empty()) {
        TMessage taken = std::move(m_open.front());
        m_open.erase(m_open.begin());
        Deliver(taken);
    }
}

void TFlexJoiner::Deliver(TMessage& message)
{
    // U+FFFD once for each run of missing fragments: before the first one heard, between
    // parts, and after the last when the message did not complete.
    TDecodedPage& page = message.Page;
    int expected = 0;
    for (const TPart& part : message.Parts) {
        if (part.Index != expected) {
            page.Text += kReplacementCharacter;
            ++page.DamagedWords;
        }
        page.Text += part.Text;
        expected = part.Index + 1;
    }
    if (!message.Complete) {
        page.Text += kReplacementCharacter;
        ++page.DamagedWords;
    }
    TDone done;
    done.Capcode = page.Capcode;
    done.MessageNumber = message.MessageNumber;
    if (!message.Parts.empty() && message.Parts.front().Index == 0)
        done.FirstText = message.Parts.front().Text;
    done.Seconds = message.LastSeen;
    m_done.push_back(std::move(done));
    if (m_done.size() > kMaxDone)
        m_done.pop_front();
    m_sink(page);
}

} // namespace tarvex::radio
