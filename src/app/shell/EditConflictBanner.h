#pragma once

#include "app/EditOutbox.h"
#include "meeting/NoticeCard.h"

class QPushButton;

namespace cobblewick {

class AppModel;

// The card at the top of the window's detail column, on every screen, while an edit the
// coach typed meets a change made elsewhere: it names the first such edit, says how many
// more wait, and opens the comparison. Hidden while there is none.
class EditConflictBanner : public NoticeCard {
    Q_OBJECT
public:
    struct State {
        QString title; // empty: no conflict
        QString detail;
        friend bool operator==(const State &, const State &) = default;
    };

    // What the card says of the model's conflicts.
    static State stateOf(const AppModel &model);
    // Which text of what was changed elsewhere: the meeting's or client's name as listed.
    static QString titleOf(const AppModel &model, const EditOutbox::Conflict &conflict);

    explicit EditConflictBanner(QWidget *parent = nullptr);

    // Applies what differs from the state shown; no title hides the card.
    void setState(const State &state);
    const State &state() const { return m_state; }
    QPushButton *compareButton() const { return m_compare; }

signals:
    void compareRequested();

private:
    State m_state;
    QPushButton *m_compare;
};

} // namespace cobblewick
