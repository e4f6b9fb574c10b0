#pragma once
// The gateway pages of the system settings: the connection to Ondra Server with its live state
// and status texts, and the carriers used for pages, SMS messages and gateway e-mail, each
// with its system test.

#include "ui/settingspage.h"

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class TGatewayPage;
class TCarrierPage;
} // namespace Ui

class QTabWidget;

namespace tarvex {

class TVelSystem;
class TOndraCarrier;
class TOndraServer4;
class TOndraSystemTest;

class TGatewayPage : public TSettingsPage {
    Q_OBJECT
public:
    explicit TGatewayPage(TVelSystem& system, QWidget* parent = nullptr);
    ~TGatewayPage() override;

    QString Title() const override { return QStringLiteral("Ondra Server"); }
    void Load() override;
    bool Validate() override;
    void Apply() override;

    // "Co&nnect" (pending changes are applied first) and "&Disconnect".
    void ConnectGateway();
    void DisconnectGateway();

    // The state line and the status texts shown.
    QString StateText() const;
    QStringList StatusTexts() const;

private:
    void ShowState(const QString& text = QString());
    void AddStatus(const QString& text);

    std::unique_ptr<Ui::TGatewayPage> m_ui;
    TVelSystem& m_system;
};

// The carrier of one class of messages: "paging carrier", "SMS carrier" or "Ondra Email".
class TCarrierPage : public TSettingsPage {
    Q_OBJECT
public:
    enum TClass { ccPaging, ccSms, ccEmail };
    // Asks for the test address: caption, prompt and preset; nothing when cancelled.
    using TAskAddress = std::function<std::optional<QString>(
        const QString& caption, const QString& prompt, const QString& preset)>;

    TCarrierPage(TVelSystem& system, TClass carrierClass, QWidget* parent = nullptr);
    ~TCarrierPage() override;

    QString Title() const override;
    void Load() override;
    // Only a changed page is checked: an enabled page needs a carrier of its class.
    bool Validate() override;
    void Apply() override;

    // "System &Test...": asks for the address, sends the test message and shows the outcome.
    void SystemTest();
    bool TestRunning() const;

    // Replaces the address box (tests answer it themselves).
    TAskAddress AskAddress;

Q_SIGNALS:
    void TestFinished(bool success, const QString& text);

private:
    TOndraServer4* Client() const;
    // The carrier type whose settings the page edits (the client's page or SMS type).
    int CarrierType() const;
    bool Assignable(int carrierType) const;
    QString Target() const;
    const TOndraCarrier* Chosen() const;
    void ShowCarrier();

    std::unique_ptr<Ui::TCarrierPage> m_ui;
    TVelSystem& m_system;
    const TClass m_class;
    std::unique_ptr<TOndraSystemTest> m_test;
};

class TCarriersPage : public TSettingsPage {
    Q_OBJECT
public:
    explicit TCarriersPage(TVelSystem& system, QWidget* parent = nullptr);

    QString Title() const override { return QStringLiteral("Carriers"); }
    void Load() override;
    bool Validate() override;
    void Apply() override;

    TCarrierPage& Page(TCarrierPage::TClass carrierClass) const;

private:
    QTabWidget* m_tabs;
    TCarrierPage* m_pages[3];
};

} // namespace tarvex
