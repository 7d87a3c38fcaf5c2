/*
 * Drives the unsent-transcript card from a State, applying only the fields that differ from the
 * last one, and turns its two buttons into signals. Discard always goes through a window-modal
 * question first. Send Again only asks when the backend holds other lines, and otherwise emits
 * sendAgainRequested(false) at once. ask() keeps at most one question open, tracked by a QPointer
 * that empties when the box, deleted on close, goes away; hiding the card rejects any open
 * question.
 */
#include "UnsentTranscriptBanner.h"

#include "style/PlainText.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace cobblewick {

const QString UnsentTranscriptBanner::titleText = QStringLiteral("The transcript has not been sent.");
const QString UnsentTranscriptBanner::confirmationText = QStringLiteral("Discard the transcript of this meeting?");
const QString UnsentTranscriptBanner::confirmationDetail =
    QStringLiteral("It has not been sent and cannot be recovered once discarded. The meeting and its notes stay.");

const QString UnsentTranscriptBanner::replaceText =
    QStringLiteral("Replace the transcript the backend holds for this meeting?");
QString UnsentTranscriptBanner::replaceDetail(qsizetype lines)
{
    // One line takes the singular form, and 37 lines give "(37 lines)"; the sentence about removal
    // is appended in both cases.
    return (lines == 1 ? QStringLiteral("The backend already holds another transcript of this meeting (1 line). ")
                       : QStringLiteral("The backend already holds another transcript of this meeting (%1 lines). ")
                             .arg(lines))
        + QStringLiteral("Sending this one removes it and the notes made from it.");
}

UnsentTranscriptBanner::UnsentTranscriptBanner(QWidget *parent)
    : NoticeCard(parent)
    , m_sendAgain(new QPushButton(QStringLiteral("Send Again"), this))
    , m_discard(new QPushButton(QStringLiteral("Discard..."), this))
{
    setObjectName(QStringLiteral("unsentTranscriptBanner"));
    titleLabel()->setObjectName(QStringLiteral("unsentTranscriptTitle"));
    titleLabel()->setText(titleText);
    detailLabel()->setObjectName(QStringLiteral("unsentTranscriptFailure"));
    detailLabel()->hide();
    m_sendAgain->setObjectName(QStringLiteral("sendTranscriptAgainButton"));
    m_discard->setObjectName(QStringLiteral("discardTranscriptButton"));
    connect(m_sendAgain, &QPushButton::clicked, this, &UnsentTranscriptBanner::sendAgain);
    connect(m_discard, &QPushButton::clicked, this, &UnsentTranscriptBanner::confirmDiscard);
    addButton(m_discard);
    addButton(m_sendAgain);
}

QString UnsentTranscriptBanner::titleOf(const QString &name)
{
    // An empty name, meaning the meeting's title is unknown, falls back to the fixed text.
    if (name.isEmpty())
        return titleText;
    return QStringLiteral("The transcript of %1 has not been sent.").arg(name);
}

QString UnsentTranscriptBanner::confirmationOf(const QString &name)
{
    if (name.isEmpty())
        return confirmationText;
    return QStringLiteral("Discard the transcript of %1?").arg(name);
}

QString UnsentTranscriptBanner::replaceOf(const QString &name)
{
    if (name.isEmpty())
        return replaceText;
    return QStringLiteral("Replace the transcript the backend holds for this meeting with the transcript of %1?")
        .arg(name);
}

void UnsentTranscriptBanner::setState(const State &state)
{
    // Each field is compared with m_state before m_state is replaced at the end; the defaults
    // match the constructor's setup, so a first state with an empty name leaves titleText in
    // place.
    if (state.name != m_state.name)
        PlainText::setLabel(titleLabel(), titleOf(state.name));
    if (state.failure != m_state.failure) {
        PlainText::setLabel(detailLabel(), state.failure);
        // The detail line only shows while there is failure text.
        detailLabel()->setVisible(!state.failure.isEmpty());
    }
    if (state.enabled != m_state.enabled) {
        m_sendAgain->setEnabled(state.enabled);
        m_discard->setEnabled(state.enabled);
    }
    if (state.shown != m_state.shown) {
        setVisible(state.shown);
        // Nothing is left to discard: the question goes with the card.
        if (!state.shown && m_confirmation)
            m_confirmation->reject();
    }
    m_state = state;
}

void UnsentTranscriptBanner::confirmDiscard()
{
    ask(QStringLiteral("Discard Transcript?"), confirmationOf(m_state.name), confirmationDetail,
        QStringLiteral("Discard"), "Discard", &UnsentTranscriptBanner::discardConfirmed);
}

void UnsentTranscriptBanner::sendAgain()
{
    // With no held lines there is nothing to replace, so no question is asked.
    if (m_state.replacesLines == 0) {
        emit sendAgainRequested(false);
        return;
    }
    ask(QStringLiteral("Replace Transcript?"), replaceOf(m_state.name), replaceDetail(m_state.replacesLines),
        QStringLiteral("Replace"), "Replace", &UnsentTranscriptBanner::replaceChosen);
}

void UnsentTranscriptBanner::ask(const QString &title, const QString &text, const QString &detail,
                                 const QString &button, const char *objectName,
                                 void (UnsentTranscriptBanner::*chosen)())
{
    // While a question is open, a click on either button does nothing; discard and replace share
    // this single slot.
    if (m_confirmation)
        return;
    const QString name = QString::fromLatin1(objectName);
    auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::NoButton, window());
    // For "Discard" this gives "discardTranscriptConfirmation", and below it gives
    // "confirmDiscardButton" and "cancelDiscardButton".
    box->setObjectName(name.toLower() + QStringLiteral("TranscriptConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setInformativeText(detail);
    QPushButton *confirm = box->addButton(button, QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirm") + name + QStringLiteral("Button"));
    box->addButton(QMessageBox::Cancel)->setObjectName(QStringLiteral("cancel") + name + QStringLiteral("Button"));
    // Cancel is the default, so pressing Enter never discards or replaces.
    box->setDefaultButton(QMessageBox::Cancel);
    // Only the destructive button is connected; Cancel or closing the box just deletes it, which
    // clears m_confirmation.
    connect(confirm, &QPushButton::clicked, this, chosen);
    m_confirmation = box;
    // open() returns at once, leaving a window-modal sheet that does not block the event loop.
    box->open();
}

} // namespace cobblewick
