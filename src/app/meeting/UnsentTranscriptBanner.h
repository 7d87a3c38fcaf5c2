#pragma once

#include "meeting/NoticeCard.h"

#include <QPointer>

class QMessageBox;
class QPushButton;

namespace cobblewick {

// The card on a meeting whose transcript could not be sent: it says so with the failure,
// and offers "Send Again" and "Discard...", which asks the coach before anything is lost.
// Send Again asks first too while the backend holds another transcript it would replace.
class UnsentTranscriptBanner : public NoticeCard {
    Q_OBJECT
public:
    static const QString titleText;
    // The title naming the kept transcript (AppModel::keptTranscriptName).
    static QString titleOf(const QString &name);
    static const QString confirmationText;
    static const QString confirmationDetail;
    static const QString replaceText;
    // What a Replace removes: the backend's lines of another transcript.
    static QString replaceDetail(qsizetype lines);
    // The questions naming the kept transcript; the texts above when name is empty.
    static QString confirmationOf(const QString &name);
    static QString replaceOf(const QString &name);

    struct State {
        bool shown = false;
        QString failure; // the last upload's error; empty: none known
        bool enabled = true;
        // Sending replaces another transcript the backend holds, of this many lines.
        qsizetype replacesLines = 0;
        // The kept transcript's, as the model names it; empty: its meeting's title is not known.
        QString name;
        friend bool operator==(const State &, const State &) = default;
    };

    explicit UnsentTranscriptBanner(QWidget *parent = nullptr);

    // Applies what differs from the state shown.
    void setState(const State &state);
    const State &state() const { return m_state; }
    QPushButton *sendAgainButton() const { return m_sendAgain; }
    QPushButton *discardButton() const { return m_discard; }
    // The discard or replace question while it is open.
    QMessageBox *confirmation() const { return m_confirmation; }

signals:
    // replaceHeld: the coach chose to replace the transcript the backend holds.
    void sendAgainRequested(bool replaceHeld);
    // The coach confirmed the discard.
    void discardConfirmed();

private:
    void confirmDiscard();
    void sendAgain();
    // Opens a question whose destructive button runs chosen.
    void ask(const QString &title, const QString &text, const QString &detail, const QString &button,
             const char *objectName, void (UnsentTranscriptBanner::*chosen)());
    void replaceChosen() { emit sendAgainRequested(true); }

    State m_state;
    QPushButton *m_sendAgain;
    QPushButton *m_discard;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace cobblewick
