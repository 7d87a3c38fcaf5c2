/*
 * Builds the sidebar's account button as a tool button that holds its own row layout (symbol,
 * title, elided subtitle, chevron) instead of tool-button text. The constructor lays out the row
 * and lets every child pass mouse events through, so the button alone takes hover, press and the
 * popup. setSubtitle keeps the subtitle's visibility and the accessible name in step. The size
 * hints come from the layout, and paintEvent draws nothing but a rounded fill while hovered or
 * down.
 */
#include "shell/SidebarAccountButton.h"

#include "style/AppStyle.h"
#include "style/ElidedLabel.h"
#include "style/SymbolLabel.h"
#include "style/ToneLabel.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace cobblewick {

SidebarAccountButton::SidebarAccountButton(const QString &title, QWidget *parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("accountButton"));
    // InstantPopup opens the attached menu on the click itself, with no separate arrow area.
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setAutoRaise(true);
    // Hover events are needed so entering and leaving the button repaint it, which lets
    // paintEvent's underMouse check show and clear the fill.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(11);
    auto *icon = new SymbolLabel(QStringLiteral("person.crop.circle"), 16, ToneLabel::secondary, this);
    icon->setFixedWidth(22);
    icon->setAlignment(Qt::AlignCenter);
    row->addWidget(icon);
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("accountTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setText(title);
    m_title->setFont(AppStyle::font(13, QFont::DemiBold));
    text->addWidget(m_title);
    m_subtitle = new ElidedLabel(this, ToneLabel::secondary);
    m_subtitle->setObjectName(QStringLiteral("accountSubtitle"));
    m_subtitle->setFont(AppStyle::font(11, QFont::Medium));
    m_subtitle->setElideMode(Qt::ElideMiddle);
    text->addWidget(m_subtitle);
    row->addLayout(text, 1);
    row->addWidget(new SymbolLabel(QStringLiteral("chevron.up.chevron.down"), 10, ToneLabel::tertiary, this));
    // Every child made by now passes mouse events to the button; otherwise the labels would
    // swallow presses and hover, and the menu would not open from them.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Starts with the subtitle hidden and the accessible name set to the title alone.
    setSubtitle(std::nullopt);
}

void SidebarAccountButton::setSubtitle(const std::optional<QString> &subtitle)
{
    m_subtitle->setFullText(subtitle.value_or(QString()));
    // Both nullopt and an empty string hide the label; the full text is still set, so subtitle()
    // returns an empty string in both cases.
    m_subtitle->setVisible(subtitle && !subtitle->isEmpty());
    // isVisibleTo(this) is used because the button itself may not be shown yet. The subtitle is
    // dereferenced only when the label is visible, which implies it holds a value. For example,
    // title "Account" and subtitle "a@b" give "Account a@b".
    setAccessibleName(m_title->text() + (m_subtitle->isVisibleTo(this) ? QLatin1Char(' ') + *subtitle : QString()));
}

QString SidebarAccountButton::subtitle() const
{
    return m_subtitle->fullText();
}

QSize SidebarAccountButton::sizeHint() const
{
    // The button has no text of its own, so QToolButton's hint would not measure the row; the
    // layout's hint does.
    return layout()->sizeHint();
}

QSize SidebarAccountButton::minimumSizeHint() const
{
    return layout()->minimumSize();
}

void SidebarAccountButton::paintEvent(QPaintEvent *)
{
    // No tool-button chrome: only a quiet fill while hovered or open.
    if (!underMouse() && !isDown())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
    // The fill is inset 2 px on each side with 8 px corners. A press uses a slightly stronger tint
    // of the primary colour than a hover (0.08 against 0.05).
    painter.fillPath(path, AppStyle::primary(palette(), isDown() ? 0.08 : 0.05));
}

} // namespace cobblewick
