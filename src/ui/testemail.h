#pragma once
// "Test Email Settings": sends the settings test e-mail to an address the user gives (the
// administrator's by default), with files attached when wanted. The outcome of that one
// e-mail is shown in the information box or the error box when it comes back; the e-mail
// sender's own status handler is not touched.

#include "notify/email.h"

#include <QDialog>
#include <QStringList>
#include <memory>
#include <optional>

namespace Ui {
class TfrmTestEmail;
}

namespace tarvex {

class TfrmTestEmail : public QDialog {
    Q_OBJECT
public:
    // Works on the sender (not owned).
    explicit TfrmTestEmail(TVelEmail& sender, QWidget* parent = nullptr);
    ~TfrmTestEmail() override;

    void SetAddress(const QString& address);
    QString Address() const;
    void AddAttachment(const QString& path);
    QStringList Attachments() const;
    // Tests these settings (a settings editor's, not stored yet) instead of the stored ones,
    // and offers their administrator address.
    void SetShownSettings(const TEmailShownSettings& shown);

    // "&Send": refuses an address without "@" and "." and sends nothing; otherwise queues the
    // e-mail and closes. Without shown settings the address is stored as the
    // administrator's; with them nothing is stored. True when queued.
    bool Send();

private:
    void ChooseAttachments();
    void RemoveAttachment();

    std::unique_ptr<Ui::TfrmTestEmail> m_ui;
    TVelEmail& m_sender;
    std::optional<TEmailShownSettings> m_shown;
};

} // namespace tarvex
