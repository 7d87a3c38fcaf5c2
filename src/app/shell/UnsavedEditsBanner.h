#pragma once

#include "meeting/NoticeCard.h"

#include <QString>

namespace cobblewick {

class EditOutbox;

// The card at the top of the window's detail column, on every screen, while edits the coach
// typed wait for a retry after a failed save, or cannot be kept on this computer: said once,
// for as long as it lasts, never as a box per try. Hidden while there is neither.
class UnsavedEditsBanner : public NoticeCard {
    Q_OBJECT
public:
    struct State {
        QString title; // empty: hidden
        QString detail; // empty: none
        friend bool operator==(const State &, const State &) = default;
    };

    // What the card says of the outbox's send failure and keep failure. signInTold: the card
    // that offers signing in again tells why sends wait, so this one does not.
    static State stateOf(const EditOutbox &outbox, bool signInTold);

    explicit UnsavedEditsBanner(QWidget *parent = nullptr);

    // Applies what differs from the state shown; no title hides the card.
    void setState(const State &state);
    const State &state() const { return m_state; }

private:
    State m_state;
};

} // namespace cobblewick
