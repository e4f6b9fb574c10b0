#pragma once
// The e-mail page of the system settings: the SMTP server, addresses, sending limits and the
// log-in of the e-mail sender, and the "Test Email Settings" dialog.

#include "ui/settingspage.h"

#include <memory>

namespace Ui {
class TEmailPage;
}

class QLineEdit;

namespace tarvex {

class TVelEmail;
struct TEmailShownSettings;

class TEmailPage : public TSettingsPage {
    Q_OBJECT
public:
    // Edits the sender (not owned).
    explicit TEmailPage(TVelEmail& sender, QWidget* parent = nullptr);
    ~TEmailPage() override;

    QString Title() const override { return QStringLiteral("Email"); }
    void Load() override;
    // Numbers in range, a server, valid addresses, and a user name and password wherever a
    // log-in is needed.
    bool Validate() override;
    void Apply() override;

    // "Test Email...": sends with what the page shows and stores nothing; an address chosen
    // in the test dialog becomes the page's administrator address, stored by OK or Apply.
    void TestEmail();
    // The settings as the page shows them.
    TEmailShownSettings ShownSettings() const;

private:
    struct TNumberField {
        QLineEdit* Edit;
        QString Name;
        int Min;
        int Max;
    };
    std::vector<TNumberField> NumberFields() const;
    bool LoginNeeded() const;
    QLineEdit& UserEdit() const;
    QLineEdit& PasswordEdit() const;
    void UpdateState();

    std::unique_ptr<Ui::TEmailPage> m_ui;
    TVelEmail& m_sender;
};

} // namespace tarvex
