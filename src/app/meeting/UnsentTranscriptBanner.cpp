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
    connect(m_sendAgain, &QPushButton::clicked, this, &UnsentTranscriptBanner::sendAgainRequested);
    connect(m_discard, &QPushButton::clicked, this, &UnsentTranscriptBanner::confirmDiscard);
    addButton(m_discard);
    addButton(m_sendAgain);
}

void UnsentTranscriptBanner::setState(const State &state)
{
    if (state.failure != m_state.failure) {
        PlainText::setLabel(detailLabel(), state.failure);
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
    if (m_confirmation)
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Discard Transcript?"), confirmationText,
                                QMessageBox::NoButton, window());
    box->setObjectName(QStringLiteral("discardTranscriptConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setInformativeText(confirmationDetail);
    QPushButton *discard = box->addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("confirmDiscardButton"));
    box->addButton(QMessageBox::Cancel)->setObjectName(QStringLiteral("cancelDiscardButton"));
    box->setDefaultButton(QMessageBox::Cancel);
    connect(discard, &QPushButton::clicked, this, &UnsentTranscriptBanner::discardConfirmed);
    m_confirmation = box;
    box->open();
}

} // namespace cobblewick
