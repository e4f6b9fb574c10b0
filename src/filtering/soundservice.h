#pragma once
// Playing alert sounds: a WAVE file by path (asynchronously; a new sound cuts off the one
// playing), stopping it, and a beep of a frequency and duration. Used on the user-interface
// thread only. Without a sound device every call is silent; the service says so once in the log.

#include <QString>
#include <memory>
#include <vector>

namespace tarvex {

class TSoundService {
public:
    virtual ~TSoundService() = default;
    virtual void PlayFile(const QString& path) = 0;
    virtual void Stop() = 0;
    virtual void Beep(int frequencyHz, int durationMs) = 0;
};

// Makes no sound at all.
class TSilentSoundService : public TSoundService {
public:
    void PlayFile(const QString&) override {}
    void Stop() override {}
    void Beep(int, int) override {}
};

// Records the calls, for tests.
class TRecordingSoundService : public TSoundService {
public:
    struct TCall {
        enum TKind { Play, Stop, Beep } Kind;
        QString Path;
        int Frequency = 0;
        int Duration = 0;
    };
    void PlayFile(const QString& path) override { Calls.push_back({TCall::Play, path}); }
    void Stop() override { Calls.push_back({TCall::Stop, {}}); }
    void Beep(int frequencyHz, int durationMs) override
    {
        Calls.push_back({TCall::Beep, {}, frequencyHz, durationMs});
    }
    int Count(TCall::TKind kind) const;

    std::vector<TCall> Calls;
};

// Plays through Qt Multimedia (QSoundEffect for files, a sine tone through QAudioSink).
class TQtSoundService : public TSoundService {
public:
    TQtSoundService();
    ~TQtSoundService() override;
    void PlayFile(const QString& path) override;
    void Stop() override;
    void Beep(int frequencyHz, int durationMs) override;

private:
    bool HasDevice();

    struct TImpl;
    std::unique_ptr<TImpl> m_impl;
};

// The service in use (not owned); stays silent when none is installed.
TSoundService& SoundService();
void InstallSoundService(TSoundService* service);

} // namespace tarvex
