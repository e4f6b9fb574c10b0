#pragma once
// The alarm indicator picture of a channel (imgCh n): shows the images the channel's alarm
// list blinks, and is empty while no alarm is raised. A click clears the channel's alarms.

#include "filtering/alarm.h"

#include <QLabel>

namespace tarvex {

class TAlarmLight : public QLabel, public TAlarmIndicator {
    Q_OBJECT
public:
    explicit TAlarmLight(QWidget* parent = nullptr);
    void ShowImage(const QString& imageName) override;
    void Clear() override;
    // Whether a picture of a raised alarm is shown (or blinking).
    bool IsLit() const { return m_lit; }

Q_SIGNALS:
    void Clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool m_lit = false;
};

} // namespace tarvex
