/*
 * Implements the sound services. The recorder counts its calls by kind. The Qt service keeps its
 * effect, tone buffer and sink in TImpl and checks for an output device before each sound. A
 * global atomic pointer picks the service in use, with a silent one as the fallback.
 */
#include "filtering/soundservice.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QDebug>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>
#include <QtMath>
#include <algorithm>
#include <atomic>

namespace tarvex {

int TRecordingSoundService::Count(TCall::TKind kind) const
{
    return static_cast<int>(std::count_if(Calls.begin(), Calls.end(),
                                          [kind](const TCall& c) { return c.Kind == kind; }));
}

struct TQtSoundService::TImpl {
    std::unique_ptr<QSoundEffect> effect;
    // The tone outlives the sink that reads it (members go in reverse order).
    std::unique_ptr<QBuffer> tone;
    std::unique_ptr<QAudioSink> sink;
    bool reportedNoDevice = false;
};

TQtSoundService::TQtSoundService() : m_impl(std::make_unique<TImpl>()) {}

TQtSoundService::~TQtSoundService() = default;

bool TQtSoundService::HasDevice()
{
    if (!QMediaDevices::defaultAudioOutput().isNull())
        return true;
    // The warning is logged only on the first failed check for this service; later checks stay
    // quiet.
    if (!m_impl->reportedNoDevice) {
        qWarning() << "No sound device: alert sounds stay silent.";
        m_impl->reportedNoDevice = true;
    }
    return false;
}

void TQtSoundService::PlayFile(const QString& path)
{
    // Stopping first means a new call cuts off the old sound even when the new path is empty or
    // there is no device.
    Stop();
    if (path.isEmpty() || !HasDevice())
        return;
    m_impl->effect = std::make_unique<QSoundEffect>();
    m_impl->effect->setSource(QUrl::fromLocalFile(path));
    m_impl->effect->play();
}

void TQtSoundService::Stop()
{
    if (m_impl->effect)
        m_impl->effect->stop();
}

void TQtSoundService::Beep(int frequencyHz, int durationMs)
{
    if (frequencyHz <= 0 || durationMs <= 0 || !HasDevice())
        return;
    QAudioFormat format;
    format.setSampleRate(22050);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    // The length is capped at 10 s and computed in 64 bits: 500 ms gives 22050 * 500 / 1000 =
    // 11025 samples, which is 22050 bytes of 16-bit mono.
    const int samples = int(qint64(format.sampleRate()) * std::min(durationMs, 10000) / 1000);
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    auto* data = reinterpret_cast<qint16*>(pcm.data());
    // Each sample is a sine of amplitude 9000 within the signed 16-bit range.
    for (int i = 0; i < samples; ++i)
        data[i] = qint16(9000 * qSin(2 * M_PI * frequencyHz * i / format.sampleRate()));
    // The old sink goes before the buffer it reads from.
    m_impl->sink.reset();
    m_impl->tone = std::make_unique<QBuffer>();
    m_impl->tone->setData(pcm);
    m_impl->tone->open(QIODevice::ReadOnly);
    m_impl->sink = std::make_unique<QAudioSink>(QMediaDevices::defaultAudioOutput(), format);
    m_impl->sink->start(m_impl->tone.get());
}

namespace {
TSilentSoundService g_silent;
std::atomic<TSoundService*> g_installed{nullptr};
} // namespace

TSoundService& SoundService()
{
    TSoundService* service = g_installed.load();
    // Installing nullptr returns to the silent service.
    return service ? *service : g_silent;
}

void InstallSoundService(TSoundService* service)
{
    g_installed.store(service);
}

} // namespace tarvex
