/*
 * Turns a recording mark into the card's title and detail and shows them on a notice card with an
 * Open Meeting button. The three-argument stateOf builds on the two-argument one and adds a count
 * of other unsent transcripts. setState compares the new state with the stored one and touches
 * only the labels, symbol and visibility that differ. The stored state starts as kind none with
 * empty texts.
 */
#include "shell/RecordingBanner.h"

#include "meeting/CaptureNoticeBanner.h"
#include "style/PlainText.h"

#include <QLabel>
#include <QPushButton>

namespace cobblewick {

RecordingBanner::State RecordingBanner::stateOf(const RecordingMark &mark, const QString &meetingTitle, qsizetype more)
{
    State state = stateOf(mark, meetingTitle);
    // The count goes only on a card that is shown; a kind of none stays an empty state.
    if (more > 0 && state.kind != RecordingMark::Kind::none) {
        const QString others = more == 1 ? tr("1 more transcript has not been sent.")
                                         : tr("%1 more transcripts have not been sent.").arg(more);
        // With no detail, the count becomes the detail. For example, a running recording with more
        // = 2 gets "2 more transcripts have not been sent." Otherwise the count goes on a new line
        // under the existing detail.
        state.detail = state.detail.isEmpty() ? others : state.detail + QLatin1Char('\n') + others;
    }
    return state;
}

RecordingBanner::State RecordingBanner::stateOf(const RecordingMark &mark, const QString &meetingTitle)
{
    const QString recorded = tr("%1 is being recorded.").arg(meetingTitle);
    switch (mark.kind) {
    case RecordingMark::Kind::none:
        break;
    case RecordingMark::Kind::recording:
        return {mark.kind, recorded, {}};
    case RecordingMark::Kind::notCaptured:
        // For notCaptured, the mark's own detail becomes the title, and the recording sentence
        // followed by the shared capture notice text goes below it.
        return {mark.kind, mark.detail, recorded + QLatin1Char(' ') + CaptureNoticeBanner::detailText};
    case RecordingMark::Kind::notKept:
        return {mark.kind, tr("The transcript of %1 cannot be kept on this computer.").arg(meetingTitle), mark.detail};
    case RecordingMark::Kind::unsent:
        return {mark.kind, tr("The transcript of %1 has not been sent.").arg(meetingTitle), mark.detail};
    }
    // Kind none leaves the switch and gives a default State, with kind none and empty texts.
    return {};
}

RecordingBanner::RecordingBanner(QWidget *parent)
    : NoticeCard(parent)
    , m_open(new QPushButton(tr("Open Meeting"), this))
{
    setObjectName(QStringLiteral("recordingBanner"));
    titleLabel()->setObjectName(QStringLiteral("recordingBannerTitle"));
    detailLabel()->setObjectName(QStringLiteral("recordingBannerDetail"));
    // The label starts hidden to match the empty detail of the initial state; setState shows it
    // once a non-empty detail arrives.
    detailLabel()->hide();
    m_open->setObjectName(QStringLiteral("recordingBannerOpenButton"));
    connect(m_open, &QPushButton::clicked, this, &RecordingBanner::openRequested);
    addButton(m_open);
}

void RecordingBanner::setState(const State &state)
{
    if (state.title != m_state.title)
        PlainText::setLabel(titleLabel(), state.title);
    if (state.detail != m_state.detail) {
        PlainText::setLabel(detailLabel(), state.detail);
        detailLabel()->setVisible(!state.detail.isEmpty());
    }
    // A running recording is no warning; trouble is.
    if (state.kind != RecordingMark::Kind::none
        && RecordingMark::symbol(state.kind) != RecordingMark::symbol(m_state.kind))
        setSymbol(RecordingMark::symbol(state.kind));
    // Visibility changes only when the kind crosses to or from none. On a change to none, the
    // symbol is left as it was.
    if ((state.kind == RecordingMark::Kind::none) != (m_state.kind == RecordingMark::Kind::none))
        setVisible(state.kind != RecordingMark::Kind::none);
    // The state is stored last, because every comparison above is made against the previous one.
    m_state = state;
}

} // namespace cobblewick
