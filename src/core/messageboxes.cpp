/*
 * Implements box captions, two display-free message-box back ends and the process-wide pointer
 * that decides what MessageBoxes returns. The headless boxes log every box and answer each
 * question with refusal. The recording boxes keep every box and answer questions from a queue.
 * InstallMessageBoxes swaps the pointer atomically; it does not take ownership of the object.
 */
#include "core/messageboxes.h"

#include <QDebug>
#include <atomic>

namespace tarvex {

QString BoxCaption(TBoxKind kind)
{
    switch (kind) {
    case TBoxKind::Error:
        return QStringLiteral("%1 Error").arg(AppTitle);
    case TBoxKind::Warning:
        return QStringLiteral("%1 Warning").arg(AppTitle);
    case TBoxKind::Info:
        return QStringLiteral("%1 Info").arg(AppTitle);
    case TBoxKind::Confirm:
        return QStringLiteral("%1 Confirm").arg(AppTitle);
    case TBoxKind::Delete:
        return QStringLiteral("%1 Delete").arg(AppTitle);
    }
    // Reached only for a value outside the enumerators, such as one cast from an int.
    return QString::fromLatin1(AppTitle);
}

TBoxAnswer THeadlessMessageBoxes::Show(TBoxKind kind, const QString& text, int)
{
    // The time-out has no effect here, because the call returns at once.
    qWarning().noquote() << BoxCaption(kind) + ":" << text;
    switch (kind) {
    case TBoxKind::Confirm:
        return TBoxAnswer::Cancel;
    case TBoxKind::Delete:
        return TBoxAnswer::No;
    default:
        return TBoxAnswer::Ok;
    }
}

TBoxAnswer THeadlessMessageBoxes::ShowCaptioned(TBoxKind, const QString& caption,
                                                const QString& text, TBoxButtons buttons, int)
{
    qWarning().noquote() << caption + ":" << text;
    // The answer follows the buttons, not the kind: YesNo gives No and YesNoCancel gives Cancel.
    switch (buttons) {
    case TBoxButtons::YesNo:
        return TBoxAnswer::No;
    case TBoxButtons::YesNoCancel:
        return TBoxAnswer::Cancel;
    default:
        return TBoxAnswer::Ok;
    }
}

TBoxAnswer TRecordingMessageBoxes::Show(TBoxKind kind, const QString& text, int)
{
    // Only Confirm and Delete boxes ask; every other kind is recorded and answered Ok.
    return Record(kind, BoxCaption(kind), text,
                  kind == TBoxKind::Confirm || kind == TBoxKind::Delete);
}

TBoxAnswer TRecordingMessageBoxes::ShowCaptioned(TBoxKind kind, const QString& caption,
                                                 const QString& text, TBoxButtons buttons, int)
{
    // Any buttons other than Ok count as a question, whatever the kind.
    return Record(kind, caption, text, buttons != TBoxButtons::Ok);
}

TBoxAnswer TRecordingMessageBoxes::Record(TBoxKind kind, const QString& caption,
                                          const QString& text, bool asks)
{
    m_shown.push_back({kind, caption, text});
    // Informing boxes take nothing from the queue, so queued answers line up with questions only.
    if (!asks)
        return TBoxAnswer::Ok;
    if (m_answers.empty())
        return m_defaultAnswer;
    TBoxAnswer answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

namespace {
THeadlessMessageBoxes g_headlessBoxes;
// Atomic so that one thread may read the boxes while another installs them; null selects
// g_headlessBoxes.
std::atomic<TMessageBoxes*> g_installedBoxes{nullptr};
} // namespace

TMessageBoxes& MessageBoxes()
{
    TMessageBoxes* boxes = g_installedBoxes.load();
    return boxes ? *boxes : g_headlessBoxes;
}

void InstallMessageBoxes(TMessageBoxes* boxes)
{
    g_installedBoxes.store(boxes);
}

} // namespace tarvex
