/*
 * Turns an edit outbox's send and keep failures into a title and a detail for a notice card, then
 * applies such a state by touching only the labels and visibility that differ from what is shown.
 */
#include "shell/UnsavedEditsBanner.h"

#include "app/EditOutbox.h"
#include "style/PlainText.h"

#include <QLabel>

namespace cobblewick {

UnsavedEditsBanner::State UnsavedEditsBanner::stateOf(const EditOutbox &outbox, bool signInTold)
{
    // When the sign-in card already explains why sends wait, the send failure is treated as
    // absent, so only a keep failure can still give a title.
    const std::optional<QString> failure = signInTold ? std::nullopt : outbox.sendFailure();
    const std::optional<QString> &notKept = outbox.editsKeepFailure();
    if (!failure && notKept)
        return {tr("Changes you type cannot be kept on this computer."), *notKept};
    if (!failure)
        return {};
    // The failure text is folded to one trimmed line ending in a full stop, so the sentence that
    // follows reads on: "Server busy" becomes "Server busy.".
    QString why = PlainText::oneLine(*failure).trimmed();
    if (!why.endsWith(QLatin1Char('.')))
        why += QLatin1Char('.');
    if (notKept)
        return {tr("Some of your changes are not saved yet."),
                tr("%1 They are sent again until the server takes them. %2").arg(why, *notKept)};
    return {tr("Some of your changes are not saved yet."),
            tr("%1 They are kept on this computer and sent again until the server takes them.").arg(why)};
}

UnsavedEditsBanner::UnsavedEditsBanner(QWidget *parent)
    : NoticeCard(parent)
{
    setObjectName(QStringLiteral("unsavedEditsBanner"));
    titleLabel()->setObjectName(QStringLiteral("unsavedEditsBannerTitle"));
    detailLabel()->setObjectName(QStringLiteral("unsavedEditsBannerDetail"));
    // Hidden from the start because the stored state's detail is empty; setState changes its
    // visibility only when the detail text changes.
    detailLabel()->hide();
}

void UnsavedEditsBanner::setState(const State &state)
{
    if (state.title != m_state.title)
        PlainText::setLabel(titleLabel(), state.title);
    if (state.detail != m_state.detail) {
        PlainText::setLabel(detailLabel(), state.detail);
        detailLabel()->setVisible(!state.detail.isEmpty());
    }
    // Visibility is set only when the title switches between empty and non-empty, so repeated
    // equal states do no work.
    if (state.title.isEmpty() != m_state.title.isEmpty())
        setVisible(!state.title.isEmpty());
    m_state = state;
}

} // namespace cobblewick
