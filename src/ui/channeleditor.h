#pragma once
// The channel editor: one channel at a time, chosen by number. Its title, frequency, protocol
// and switches are saved under the channel list's lock; channels are added (each with its
// first alarm) and deleted here; "Appl&y" sends the frequency and protocol to the receiver.

#include <QDialog>
#include <memory>
#include <optional>

namespace Ui {
class TfrmEditChannel;
}

namespace tarvex {

class TVelChannel;
class TVelReception;
class TVelSystem;

// A frequency typed in MHz as Hz, rounded to the nearest Hz with halves to even. The text is
// read as the decimal it shows (not through a binary fraction); nothing for a text that is no
// number or a frequency outside the 32-bit range of Hz.
std::optional<int> FrequencyHzFromText(const QString& text, QChar decimalPoint);

class TfrmEditChannel : public QDialog {
    Q_OBJECT
public:
    TfrmEditChannel(TVelSystem& system, TVelReception& reception, QWidget* parent = nullptr);
    ~TfrmEditChannel() override;

    // The channel shown, or null when there is none.
    TVelChannel* Channel() const;
    void ShowChannel(int channelNo);
    // Whether a shown value differs from the channel.
    bool Pending() const;
    // Checks and saves the shown values; false when they were refused or saving failed.
    bool Save();
    void NewChannel();
    void DeleteChannel();
    void ApplyHardware();
    void SetAlarms();

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillChannels(int select);
    void ChooseChannel(int index);
    void UpdateState();
    // Asks about unsaved changes; false when the user stays.
    bool MayLeave();
    // The character set chosen, by its settings name ("ascii", "german", ...).
    QString CharsetChoice() const;
    QString ChannelText() const;

    std::unique_ptr<Ui::TfrmEditChannel> m_ui;
    TVelSystem& m_system;
    TVelReception& m_reception;
    int m_channelNo = 0;
    int m_shownHz = 0; // the frequency as first shown, after its round trip through the text
    bool m_filling = false;
};

} // namespace tarvex
