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
    return QString::fromLatin1(AppTitle);
}

TBoxAnswer THeadlessMessageBoxes::Show(TBoxKind kind, const QString& text, int)
{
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

TBoxAnswer TRecordingMessageBoxes::Show(TBoxKind kind, const QString& text, int)
{
    m_shown.push_back({kind, BoxCaption(kind), text});
    if (kind != TBoxKind::Confirm && kind != TBoxKind::Delete)
        return TBoxAnswer::Ok;
    if (m_answers.empty())
        return m_defaultAnswer;
    TBoxAnswer answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

namespace {
THeadlessMessageBoxes g_headlessBoxes;
std::atomic<TMessageBoxes*> g_installedBoxes{nullptr};
} // namespace

TMessageBoxes& MessageBoxes()
{
    TMessageBoxes* boxes = g_installedBoxes.load();
    return boxes ? *boxes : g_headlessBoxes;
}

void InstallMessageBoxes(TMessageBoxes* boxes) { g_installedBoxes.store(boxes); }

} // namespace tarvex
