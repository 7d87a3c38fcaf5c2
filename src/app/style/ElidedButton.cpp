/*
 * A push button that paints its own icon and text so the text can shrink with the width. sizeHint
 * widens Qt's hint for the larger icon gap and the menu arrow, and minimumSizeHint is the icon
 * alone. paintEvent draws what shownText() derives from the difference between the hinted and the
 * actual width.
 */
#include "ElidedButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace cobblewick {

namespace {
// The gap QPushButton itself leaves between icon and text.
constexpr int styleIconGap = 4;
} // namespace

ElidedButton::ElidedButton(QWidget *parent)
    : QPushButton(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize ElidedButton::sizeHint() const
{
    QSize hint = QPushButton::sizeHint();
    // QPushButton's hint already holds its own 4 px icon gap, so only the difference to iconGap is
    // added: 2 px.
    if (!icon().isNull() && !text().isEmpty())
        hint.rwidth() += iconGap - styleIconGap;
    if (menu())
        hint.rwidth() += iconGap;
    return hint;
}

QSize ElidedButton::minimumSizeHint() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    // With the text cleared, the style sizes a button that holds only the icon, plus the arrow and
    // a gap when there is a menu.
    option.text.clear();
    QSize contents = option.iconSize;
    if (menu())
        contents.rwidth() += style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this) + iconGap;
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, contents, this);
}

void ElidedButton::setTextWholeOrNone(bool wholeOrNone)
{
    m_wholeOrNone = wholeOrNone;
    update();
}

int ElidedButton::textWidth(const QString &text) const
{
    return fontMetrics().size(Qt::TextShowMnemonic, text).width();
}

QString ElidedButton::shownText() const
{
    // The text gives up exactly the width the button lacks. Example: a hint of 120, a width of 100
    // and text 70 wide leave room 50, and the text is elided to 50 px.
    const int shortBy = sizeHint().width() - width();
    if (shortBy <= 0 || text().isEmpty())
        return text();
    const int room = textWidth(text()) - shortBy;
    // Less room than a letter and "…" shows the icon alone.
    if (m_wholeOrNone || room < textWidth(QStringLiteral("M\u2026")))
        return {};
    return fontMetrics().elidedText(text(), Qt::ElideRight, room);
}

void ElidedButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    if (menu())
        contents.setRight(contents.right() - style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this)
                          - iconGap);
    const QString shown = shownText();
    const bool hasIcon = !icon().isNull();
    const int iconWidth = hasIcon ? iconSize().width() : 0;
    const int gap = hasIcon && !shown.isEmpty() ? iconGap : 0;
    // Icon, gap and shown text are centred as one block; when they overflow, the offset clamps to
    // zero and they start at the left edge.
    int x = contents.left() + std::max(0, (contents.width() - iconWidth - gap - textWidth(shown)) / 2);
    if (hasIcon) {
        const QPixmap pixmap =
            icon().pixmap(iconSize(), devicePixelRatioF(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
        painter.drawPixmap(x, contents.top() + (contents.height() - iconSize().height()) / 2, pixmap);
        x += iconWidth + gap;
    }
    if (!shown.isEmpty()) {
        // Runs from after the icon to the contents' right edge, so its width matches the room the
        // text was elided to.
        const QRect textRect(x, contents.top(), contents.right() + 1 - x, contents.height());
        style()->drawItemText(&painter, textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, palette(),
                              isEnabled(), shown, QPalette::ButtonText);
    }
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

} // namespace cobblewick
