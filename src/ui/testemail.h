#pragma once
// "Test Email Settings": sends the settings test e-mail to an address the user gives (the
// administrator's by default), with files attached when wanted. The outcome of that one
// e-mail is shown in the information box or the error box when it comes back; the e-mail
// sender's own status handler is not touched.

#include <QDialog>
#include <QStringList>
#include <memory>

namespace Ui {
class TfrmTestEmail;
}

namespace tarvex {

class TVelEmail;

class TfrmTestEmail : public QDialog {
    Q_OBJECT
public:
    // Works on the sender (not owned).
    explicit TfrmTestEmail(TVelEmail& sender, QWidget* parent = nullptr);
    ~TfrmTestEmail() override;

    void SetAddress(const QString& address);
    void AddAttachment(const QString& path);
    QStringList Attachments() const;

    // "&Send": refuses an address without "@" and "." and sends nothing; otherwise keeps the
    // address as the administrator's, queues the e-mail and closes. True when queued.
    bool Send();

private:
    void ChooseAttachments();
    void RemoveAttachment();

    std::unique_ptr<Ui::TfrmTestEmail> m_ui;
    TVelEmail& m_sender;
};

} // namespace tarvex
