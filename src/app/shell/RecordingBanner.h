#pragma once

#include "meeting/NoticeCard.h"
#include "shell/RecordingMark.h"

class QPushButton;

namespace cobblewick {

// The card at the top of the window's detail column, on every screen but the recording
// meeting's own: a recording runs, or captures nothing of a side, or its transcript has not
// been sent; with a button that opens that meeting. Hidden while there is none.
class RecordingBanner : public NoticeCard {
    Q_OBJECT
public:
    struct State {
        RecordingMark::Kind kind = RecordingMark::Kind::none;
        QString title;
        QString detail; // empty: none
        friend bool operator==(const State &, const State &) = default;
    };

    // What the card says of `mark`, for the meeting titled `meetingTitle`; with `more`
    // transcripts of other meetings in trouble too.
    static State stateOf(const RecordingMark &mark, const QString &meetingTitle);
    static State stateOf(const RecordingMark &mark, const QString &meetingTitle, qsizetype more);

    explicit RecordingBanner(QWidget *parent = nullptr);

    // Applies what differs from the state shown; kind none hides the card.
    void setState(const State &state);
    const State &state() const { return m_state; }
    QPushButton *openButton() const { return m_open; }

signals:
    void openRequested();

private:
    State m_state;
    QPushButton *m_open;
};

} // namespace cobblewick
