/*
 * Builds the home page's row for one recent session as a flat button. The row's own layout holds a
 * text column, with the elided title over the client label, and a chevron beside it. Every child
 * lets mouse events pass through, so presses and hovers land on the button itself. The row paints
 * only a rounded tint, and only while it is hovered or pressed.
 */
#include "shell/RecentSessionRow.h"

#include "app/AppModel.h"
#include "components/EventMetaLabel.h"
#include "shell/HomeLists.h"
#include "style/AppStyle.h"
#include "style/ElidedLabel.h"
#include "style/SymbolLabel.h"
#include "style/ToneLabel.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace cobblewick {

RecentSessionRow::RecentSessionRow(const AppModel &model, const Meeting &meeting, QWidget *parent)
    : QAbstractButton(parent), m_meeting(meeting)
{
    setObjectName(QStringLiteral("recentSessionRow"));
    setCursor(Qt::PointingHandCursor);
    // Hover attributes make the widget repaint as the pointer enters and leaves, so paintEvent
    // sees underMouse change and the tint appears and clears.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 11, 4, 11);
    row->setSpacing(10);
    auto *text = new QVBoxLayout;
    text->setSpacing(6);
    m_title = new ElidedLabel(this);
    m_title->setObjectName(QStringLiteral("recentSessionTitle"));
    m_title->setFont(AppStyle::font(14, QFont::DemiBold));
    // The label keeps the whole title, and title() and the accessible name read it back even when
    // the shown text is cut.
    m_title->setFullText(HomeLists::recentTitle(meeting));
    text->addWidget(m_title);
    m_client = new EventMetaLabel(QStringLiteral("person"), model.clientName(meeting.clientId), this);
    m_client->setObjectName(QStringLiteral("recentSessionClient"));
    // A client's name comes from the backend and may be longer than the row: it is cut.
    m_client->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    text->addWidget(m_client, 0, Qt::AlignLeft);
    row->addLayout(text, 1);
    row->addWidget(new SymbolLabel(QStringLiteral("chevron.right"), 11, ToneLabel::tertiary, this), 0,
                   Qt::AlignVCenter);
    setAccessibleName(m_title->fullText());
    // findChildren runs after every child exists and searches recursively, so the labels and the
    // chevron all pass clicks and hover through to this button.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString RecentSessionRow::title() const
{
    return m_title->fullText();
}

QSize RecentSessionRow::sizeHint() const
{
    // The hint is the layout's: the text column and chevron plus the row's margins, 11 above and
    // 11 below.
    return layout()->sizeHint();
}

void RecentSessionRow::paintEvent(QPaintEvent *)
{
    // At rest nothing is painted, and the children alone draw the row.
    if (!underMouse() && !isDown())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The tint's rectangle is lowered by 1 pixel at the top and the bottom, so a 60-pixel row gets
    // a 58-pixel fill with 8-pixel corners.
    path.addRoundedRect(QRectF(rect()).adjusted(-6, 1, 6, -1), 8, 8);
    // The tint passed is 0.08 while the button is pressed and 0.04 while it is only hovered.
    painter.fillPath(path, AppStyle::primary(palette(), isDown() ? 0.08 : 0.04));
}

} // namespace cobblewick
