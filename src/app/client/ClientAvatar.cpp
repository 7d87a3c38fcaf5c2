/*
 * Draws a client's initial in a filled circle, either as its own fixed 32-pixel widget or, through
 * the static paint(), into any rect with any painter. letter() derives the text, paint() draws the
 * circle and the text, and paintEvent() only passes the widget's own rect, palette and name to
 * paint(), so the widget and the list rows look the same.
 */
#include "client/ClientAvatar.h"

#include "style/AppStyle.h"

#include <QPainter>
#include <QTextBoundaryFinder>

namespace cobblewick {

ClientAvatar::ClientAvatar(const QString &name, QWidget *parent) : QWidget(parent), m_name(name)
{
    setObjectName(QStringLiteral("clientAvatar"));
    setFixedSize(size, size);
}

QString ClientAvatar::letter(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return {};
    // Grapheme boundaries keep a base letter together with its combining marks, so an accented
    // letter stored as two code points stays whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    // A boundary at or before the start falls back to the whole trimmed name.
    const qsizetype end = finder.toNextBoundary();
    // QString::toUpper applies the full mapping, so one character may become several.
    return trimmed.left(end > 0 ? end : trimmed.size()).toUpper();
}

void ClientAvatar::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    update();
}

void ClientAvatar::paint(QPainter &painter, const QRect &rect, const QPalette &palette, const QString &name)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1-pixel pen stroke lies inside rect rather than being clipped
    // at its edges.
    const QRectF circle = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(AppStyle::primary(palette, 0.08), 1));
    painter.setBrush(AppStyle::primary(palette, 0.075));
    painter.drawEllipse(circle);
    painter.setPen(AppStyle::secondary(palette));
    painter.setFont(AppStyle::font(13, QFont::DemiBold));
    painter.drawText(rect, Qt::AlignCenter, letter(name));
    painter.restore();
}

void ClientAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), palette(), m_name);
}

} // namespace cobblewick
