/*
 * Builds the conflict banner's text from the model's edit conflicts and shows it. stateOf uses the
 * first conflict, through titleOf, for the title and counts the remaining ones in the detail.
 * setState applies only the parts that changed. titleOf names the meeting or client from the
 * model's current lists, and falls back to a new note's title or "a client" when the item is
 * missing or blank. The Compare button only re-emits compareRequested; whoever listens opens the
 * comparison.
 */
#include "shell/EditConflictBanner.h"

#include "app/AppModel.h"
#include "style/PlainText.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace cobblewick {

namespace {

QString meetingTitle(const AppModel &model, const QString &meetingId)
{
    const QList<Meeting> &meetings = model.meetings();
    const auto meeting =
        std::find_if(meetings.begin(), meetings.end(), [&](const Meeting &m) { return m.id == meetingId; });
    const QString title = meeting == meetings.end() ? QString() : meeting->title.value_or(QString()).trimmed();
    // A meeting missing from the list, or one with a blank title, is named as a new note.
    return PlainText::oneLine(title.isEmpty() ? AppModel::newNoteTitle : title);
}

QString clientName(const AppModel &model, const QString &clientId)
{
    const QList<Client> &clients = model.clients();
    const auto client = std::find_if(clients.begin(), clients.end(), [&](const Client &c) { return c.id == clientId; });
    const QString name = client == clients.end() ? QString() : client->name.trimmed();
    return name.isEmpty() ? EditConflictBanner::tr("a client") : PlainText::oneLine(name);
}

} // namespace

QString EditConflictBanner::titleOf(const AppModel &model, const EditOutbox::Conflict &conflict)
{
    switch (conflict.key.kind) {
    // Both notes kinds name the meeting through conflict.owner, while title and client conflicts
    // use the key's own id.
    case EditOutbox::Kind::notes:
    case EditOutbox::Kind::unreadNotes:
        return tr("The notes of “%1” were changed elsewhere while yours waited to be saved.")
            .arg(meetingTitle(model, conflict.owner));
    case EditOutbox::Kind::title:
        return tr("The title of “%1” was changed elsewhere while yours waited to be saved.")
            .arg(meetingTitle(model, conflict.key.id));
    case EditOutbox::Kind::client:
        return tr("The details of %1 were changed elsewhere while yours waited to be saved.")
            .arg(clientName(model, conflict.key.id));
    }
    // Reached only for a kind outside the cases above. The empty title it gives is what setState
    // treats as no conflict.
    return {};
}

EditConflictBanner::State EditConflictBanner::stateOf(const AppModel &model)
{
    const QList<EditOutbox::Conflict> conflicts = model.editOutbox().conflicts();
    if (conflicts.isEmpty())
        return {};
    QString detail = tr("Nothing was replaced. Compare the two versions and choose which to keep.");
    // For example, with three conflicts the first is named in the title and the detail ends with "
    // 2 more are waiting too."
    const qsizetype more = conflicts.size() - 1;
    if (more == 1)
        detail += tr(" 1 more is waiting too.");
    else if (more > 1)
        detail += tr(" %1 more are waiting too.").arg(more);
    return {titleOf(model, conflicts.constFirst()), detail};
}

EditConflictBanner::EditConflictBanner(QWidget *parent)
    : NoticeCard(parent)
    , m_compare(new QPushButton(tr("Compare..."), this))
{
    setObjectName(QStringLiteral("editConflictBanner"));
    titleLabel()->setObjectName(QStringLiteral("editConflictBannerTitle"));
    detailLabel()->setObjectName(QStringLiteral("editConflictBannerDetail"));
    m_compare->setObjectName(QStringLiteral("editConflictBannerCompareButton"));
    connect(m_compare, &QPushButton::clicked, this, &EditConflictBanner::compareRequested);
    addButton(m_compare);
}

void EditConflictBanner::setState(const State &state)
{
    if (state.title != m_state.title)
        PlainText::setLabel(titleLabel(), state.title);
    if (state.detail != m_state.detail)
        PlainText::setLabel(detailLabel(), state.detail);
    // Visibility is toggled only when the title moves between empty and non-empty, so a changed
    // title on a shown card leaves it as it is.
    if (state.title.isEmpty() != m_state.title.isEmpty())
        setVisible(!state.title.isEmpty());
    m_state = state;
}

} // namespace cobblewick
