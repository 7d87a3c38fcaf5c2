/*
 * Lays out the date tile as the day label over the month label, both texts from DateText, on top
 * of a painted card. setDateString can refill both labels later, and each time it sizes the month
 * font to the tile's width.
 */
#include "EventDateBadge.h"

#include "DateText.h"
#include "style/AppStyle.h"
#include "style/ToneLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QVBoxLayout>

namespace cobblewick {

namespace {
constexpr int monthPixelSize = 9;
constexpr int leastMonthPixelSize = 7;
// Space kept on each side of the month inside the tile.
constexpr int monthInset = 2;
} // namespace

EventDateBadge::EventDateBadge(const std::optional<QString> &dateString, QWidget *parent)
    : EventDateBadge(dateString, Look{}, parent)
{
}

EventDateBadge::EventDateBadge(const std::optional<QString> &dateString, const Look &look, QWidget *parent)
    : QWidget(parent)
    , m_look(look)
    , m_day(new QLabel(this))
    , m_month(new ToneLabel(ToneLabel::secondary, {}, this))
{
    setObjectName(QStringLiteral("eventDateBadge"));
    // The month fitting in setDateString measures against m_look.size, the same size fixed here.
    setFixedSize(m_look.size);
    m_day->setObjectName(QStringLiteral("eventBadgeDay"));
    m_month->setObjectName(QStringLiteral("eventBadgeMonth"));
    m_day->setTextFormat(Qt::PlainText);
    QFont dayFont = AppStyle::font(m_look.dayPixelSize, QFont::DemiBold);
    dayFont.setStyleHint(QFont::SansSerif);
    m_day->setFont(dayFont);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    column->addStretch(1);
    column->addWidget(m_day, 0, Qt::AlignHCenter);
    column->addWidget(m_month, 0, Qt::AlignHCenter);
    column->addStretch(1);
    setDateString(dateString);
}

void EventDateBadge::setDateString(const std::optional<QString> &dateString)
{
    m_day->setText(DateText::day(dateString));
    // Some locales have no short month names ("اردیبهشت"): the month takes a smaller size
    // down to the least that reads, and is cut with "…" only past it.
    const QString month = DateText::month(dateString);
    const int room = m_look.size.width() - 2 * monthInset;
    QFont font = AppStyle::font(monthPixelSize, QFont::DemiBold);
    const auto fitted = [&] { return QFontMetrics(font).elidedText(month, Qt::ElideRight, room); };
    // The font shrinks one pixel at a time, from 9 to no less than 7, until the month fits whole.
    // With the default 44 px tile the room is 40 px, so a month wider than that at 9 px tries 8,
    // then 7. If it is still too wide at 7, fitted() cuts it with "…" at that size for the label.
    while (font.pixelSize() > leastMonthPixelSize && fitted() != month)
        font.setPixelSize(font.pixelSize() - 1);
    m_month->setFont(font);
    m_month->setText(fitted());
}

QString EventDateBadge::dayText() const
{
    return m_day->text();
}

QString EventDateBadge::monthText() const
{
    return m_month->text();
}

void EventDateBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Only the card is painted here; the day and month labels draw themselves over it.
    AppStyle::paintCard(painter, rect(), palette(), m_look.radius, m_look.fillOpacity);
}

} // namespace cobblewick
