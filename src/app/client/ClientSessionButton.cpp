/*
 * Shows one of the client's recent meetings as a clickable row and routes its actions to the
 * shared page model. A click opens the meeting's note, and the context menu's Delete calls
 * `deleteMeeting`, enabled only when `deleteRefusal` gives nothing. The row's texts come from the
 * page model's static helpers, so meetings read the same wherever those helpers are used. Painting
 * adds only a rounded highlight while the row is hovered or pressed; children draw the content.
 */
#include "client/ClientSessionButton.h"

#include "client/ClientPageModel.h"
#include "client/MeetingDateBadge.h"
#include "style/AppIcons.h"
#include "style/AppStyle.h"
#include "style/ElidedLabel.h"
#include "style/PlainText.h"
#include "style/SymbolLabel.h"
#include "style/ToneLabel.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace cobblewick {

ClientSessionButton::ClientSessionButton(const ClientSessionSummary &item, std::shared_ptr<ClientPageModel> page,
                                         QWidget *parent)
    : QAbstractButton(parent), m_item(item), m_page(std::move(page))
{
    setObjectName(QStringLiteral("sessionRow"));
    setCursor(Qt::PointingHandCursor);
    // The fixed height and `sizeHint()` agree, so every row in the list takes exactly 62 px.
    setFixedHeight(rowHeight);
    auto *title = new ElidedLabel(this);
    title->setObjectName(QStringLiteral("sessionTitle"));
    title->setFont(AppStyle::font(14, QFont::DemiBold));
    title->setFullText(ClientPageModel::meetingTitle(item.meeting));
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(title);
    const QString status = ClientPageModel::statusLine(item);
    // Without a note, `statusLine` is empty and the status label is left out, so the title stands
    // alone in the column.
    if (!status.isEmpty()) {
        auto *statusLabel = new ToneLabel(ToneLabel::secondary, PlainText::oneLine(status), this);
        statusLabel->setObjectName(QStringLiteral("sessionStatus"));
        statusLabel->setFont(AppStyle::font(12, QFont::Medium));
        column->addWidget(statusLabel);
    }
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(12);
    row->addWidget(new MeetingDateBadge(ClientPageModel::meetingDate(item.meeting), this), 0, Qt::AlignVCenter);
    row->addLayout(column, 1);
    row->addWidget(new SymbolLabel(QStringLiteral("chevron.right"), 11, ToneLabel::tertiary, this), 0,
                   Qt::AlignVCenter);
    // Every child lets mouse events through to the button, so a press on the title, badge or
    // chevron still counts as a click on the row.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The id is copied out for the lambda; the connection uses this row as its context, so it ends
    // when the row is deleted.
    const QString meetingId = item.meeting.id;
    connect(this, &QAbstractButton::clicked, this, [this, meetingId] { m_page->openNote(meetingId); });
}

QSize ClientSessionButton::sizeHint() const
{
    // Only the height is pinned; the width comes from the base button's hint.
    return {QAbstractButton::sizeHint().width(), rowHeight};
}

QMenu *ClientSessionButton::contextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    QAction *remove = menu->addAction(AppIcons::icon(QStringLiteral("trash")), QStringLiteral("Delete"));
    remove->setObjectName(QStringLiteral("deleteMeetingAction"));
    // A refused deletion says why where the coach points.
    const std::optional<QString> refusal = m_page->deleteRefusal(m_item.meeting.id);
    remove->setEnabled(!refusal);
    if (refusal) {
        remove->setToolTip(*refusal);
        menu->setToolTipsVisible(true);
    }
    // The page's work holds the page; it runs on when this row is rebuilt away.
    connect(remove, &QAction::triggered, menu, [page = m_page, id = m_item.meeting.id] { page->deleteMeeting(id); });
    return menu;
}

void ClientSessionButton::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = contextMenu(this);
    // `popup()` returns at once, unlike `exec()`, so the menu deletes itself when it closes
    // instead of piling up under the row.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void ClientSessionButton::paintEvent(QPaintEvent *)
{
    // At rest nothing is painted; the highlight shows only while the pointer is over the row or
    // the button is held down.
    if (!underMouse() && !isDown())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Pressing doubles the tint, from 0.035 on hover to 0.07 while down.
    painter.setBrush(AppStyle::primary(palette(), isDown() ? 0.07 : 0.035));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

} // namespace cobblewick
