#include "UnsentTranscriptBanner.h"

#include "style/AppStyle.h"
#include "style/PlainText.h"
#include "style/SymbolLabel.h"
#include "style/ToneLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace cobblewick {

const QString UnsentTranscriptBanner::titleText = QStringLiteral("The transcript has not been sent.");
const QString UnsentTranscriptBanner::confirmationText = QStringLiteral("Discard the transcript of this meeting?");
const QString UnsentTranscriptBanner::confirmationDetail =
    QStringLiteral("It has not been sent and cannot be recovered once discarded. The meeting and its notes stay.");

UnsentTranscriptBanner::UnsentTranscriptBanner(QWidget *parent)
    : QWidget(parent)
    , m_failure(new ToneLabel(ToneLabel::secondary, QString(), this))
    , m_sendAgain(new QPushButton(QStringLiteral("Send Again"), this))
    , m_discard(new QPushButton(QStringLiteral("Discard..."), this))
{
    setObjectName(QStringLiteral("unsentTranscriptBanner"));
    auto *title = new QLabel(titleText, this);
    title->setObjectName(QStringLiteral("unsentTranscriptTitle"));
    title->setFont(AppStyle::font(15, QFont::DemiBold));
    title->setWordWrap(true);
    m_failure->setObjectName(QStringLiteral("unsentTranscriptFailure"));
    m_failure->setFont(AppStyle::font(13));
    m_failure->setWordWrap(true);
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->hide();
    m_sendAgain->setObjectName(QStringLiteral("sendTranscriptAgainButton"));
    m_discard->setObjectName(QStringLiteral("discardTranscriptButton"));
    connect(m_sendAgain, &QPushButton::clicked, this, &UnsentTranscriptBanner::sendAgainRequested);
    connect(m_discard, &QPushButton::clicked, this, &UnsentTranscriptBanner::confirmDiscard);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(title);
    texts->addWidget(m_failure);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    row->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.triangle"), 18, ToneLabel::secondary, this), 0,
                   Qt::AlignTop);
    row->addLayout(texts, 1);
    row->addSpacing(18);
    row->addWidget(m_discard, 0, Qt::AlignVCenter);
    row->addWidget(m_sendAgain, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    hide();
}

void UnsentTranscriptBanner::setState(const State &state)
{
    if (state.failure != m_state.failure) {
        PlainText::setLabel(m_failure, state.failure);
        m_failure->setVisible(!state.failure.isEmpty());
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

void UnsentTranscriptBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    AppStyle::paintCard(painter, rect(), palette(), 16, 0.045, 0.09);
}

} // namespace cobblewick
