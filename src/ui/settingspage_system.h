#pragma once
// Settings pages of the system object's own keys: the message grids and the automatic
// deletion of old messages, the message pane look and the default filter colours, the
// message buffers, and the receiver's hardware.

#include "ui/settingspage.h"

#include <memory>

namespace Ui {
class TMessagesPage;
class TDisplayPage;
class TBuffersPage;
class THardwarePage;
} // namespace Ui

namespace tarvex {

class TVelSystem;

class TMessagesPage : public TSettingsPage {
    Q_OBJECT
public:
    explicit TMessagesPage(TVelSystem& system, QWidget* parent = nullptr);
    ~TMessagesPage() override;

    QString Title() const override { return QStringLiteral("Messages"); }
    void Load() override;
    void Apply() override;

    // "Delete Old Messages Now...": asks first, then deletes everything older than the days
    // shown; the number deleted (0 when the user said No).
    int DeleteNow();

private:
    void ShowLastDeleted();

    std::unique_ptr<Ui::TMessagesPage> m_ui;
    TVelSystem& m_system;
};

class TDisplayPage : public TSettingsPage {
    Q_OBJECT
public:
    explicit TDisplayPage(TVelSystem& system, QWidget* parent = nullptr);
    ~TDisplayPage() override;

    QString Title() const override { return QStringLiteral("Message Display"); }
    void Load() override;
    void Apply() override;

private:
    void ShowPreview();

    std::unique_ptr<Ui::TDisplayPage> m_ui;
    TVelSystem& m_system;
};

class TBuffersPage : public TSettingsPage {
    Q_OBJECT
public:
    explicit TBuffersPage(TVelSystem& system, QWidget* parent = nullptr);
    ~TBuffersPage() override;

    QString Title() const override { return QStringLiteral("Buffers"); }
    void Load() override;
    void Apply() override;

private:
    std::unique_ptr<Ui::TBuffersPage> m_ui;
    TVelSystem& m_system;
};

class THardwarePage : public TSettingsPage {
    Q_OBJECT
public:
    explicit THardwarePage(TVelSystem& system, QWidget* parent = nullptr);
    ~THardwarePage() override;

    QString Title() const override { return QStringLiteral("Hardware"); }
    void Load() override;
    bool Validate() override;
    void Apply() override;

private:
    void BrowseRom();
    void BrowseAudio();
    bool RomChanged() const;
    // Shows the fields of the source chosen.
    void ShowSource();
    // The CommPort text of the source and its fields ("audio:PATH", "pulse:NAME", a port).
    QString PortText() const;
    void LoadDongle();
    void ApplyDongle(); // the keys of a dongle source

    std::unique_ptr<Ui::THardwarePage> m_ui;
    TVelSystem& m_system;
};

} // namespace tarvex
