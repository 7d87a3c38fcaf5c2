#pragma once

#include "MaterialPanel.h"

class QToolButton;

namespace cobblewick {

// The recording pill at the start of the meeting screen's bottom bar: the status button
// (green while this meeting records, orange while it captures nothing, else secondary),
// and only while recording a divider and the stop button.
class RecordingPill : public MaterialPanel {
    Q_OBJECT
public:
    struct State {
        QString text;
        QString symbol;
        QString help;
        bool recording = false;
        bool stopEnabled = true;
        // The status warns: the recording captures nothing.
        bool alert = false;
        friend bool operator==(const State &, const State &) = default;
    };

    explicit RecordingPill(QWidget *parent = nullptr);

    void setState(const State &state);
    const State &state() const { return m_state; }
    QToolButton *statusButton() const { return m_status; }
    QToolButton *stopButton() const { return m_stop; }
    // The status colour: a green that reads on the palette's window colour, or the secondary;
    // an orange that reads there for an alert.
    static QColor statusColor(const QPalette &palette, bool recording, bool alert = false);

signals:
    void statusClicked();
    void stopClicked();

protected:
    void changeEvent(QEvent *event) override;

private:
    void paintState();

    State m_state;
    QToolButton *m_status;
    QWidget *m_divider;
    QToolButton *m_stop;
};

} // namespace cobblewick
