#pragma once

#include "meeting/NoticeCard.h"

#include <QPointer>

class QMessageBox;
class QPushButton;

namespace cobblewick {

// The card on a meeting whose transcript could not be sent: it says so with the failure,
// and offers "Send Again" and "Discard...", which asks the coach before anything is lost.
class UnsentTranscriptBanner : public NoticeCard {
    Q_OBJECT
public:
    static const QString titleText;
    static const QString confirmationText;
    static const QString confirmationDetail;

    struct State {
        bool shown = false;
        QString failure; // the last upload's error; empty: none known
        bool enabled = true;
        friend bool operator==(const State &, const State &) = default;
    };

    explicit UnsentTranscriptBanner(QWidget *parent = nullptr);

    // Applies what differs from the state shown.
    void setState(const State &state);
    const State &state() const { return m_state; }
    QPushButton *sendAgainButton() const { return m_sendAgain; }
    QPushButton *discardButton() const { return m_discard; }
    // The discard question while it is open.
    QMessageBox *confirmation() const { return m_confirmation; }

signals:
    void sendAgainRequested();
    // The coach confirmed the discard.
    void discardConfirmed();

private:
    void confirmDiscard();

    State m_state;
    QPushButton *m_sendAgain;
    QPushButton *m_discard;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace cobblewick
