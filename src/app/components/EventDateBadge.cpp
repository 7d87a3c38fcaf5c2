#include "EventDateBadge.h"

#include "DateText.h"
#include "style/AppStyle.h"
#include "style/ToneLabel.h"

#include <QPainter>
#include <QVBoxLayout>

namespace cobblewick {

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
    setFixedSize(m_look.size);
    m_day->setObjectName(QStringLiteral("eventBadgeDay"));
    m_month->setObjectName(QStringLiteral("eventBadgeMonth"));
    m_day->setTextFormat(Qt::PlainText);
    QFont dayFont = AppStyle::font(m_look.dayPixelSize, QFont::DemiBold);
    dayFont.setStyleHint(QFont::SansSerif);
    m_day->setFont(dayFont);
    m_month->setFont(AppStyle::font(9, QFont::DemiBold));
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
    m_month->setText(DateText::month(dateString));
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
    AppStyle::paintCard(painter, rect(), palette(), m_look.radius, m_look.fillOpacity);
}

} // namespace cobblewick
