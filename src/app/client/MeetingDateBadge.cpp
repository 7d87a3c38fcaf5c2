#include "client/MeetingDateBadge.h"

#include "components/DateText.h"
#include "style/AppStyle.h"
#include "style/ToneLabel.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace cobblewick {

MeetingDateBadge::MeetingDateBadge(const std::optional<QString> &dateString, QWidget *parent)
    : QWidget(parent), m_day(new QLabel(DateText::day(dateString), this)),
      m_month(new ToneLabel(ToneLabel::secondary, DateText::month(dateString), this))
{
    setObjectName(QStringLiteral("meetingDateBadge"));
    setFixedSize(42, 40);
    m_day->setObjectName(QStringLiteral("badgeDay"));
    m_month->setObjectName(QStringLiteral("badgeMonth"));
    m_day->setFont(AppStyle::font(15, QFont::DemiBold));
    m_month->setFont(AppStyle::font(9, QFont::DemiBold));
    for (QLabel *label : {m_day, m_month})
        label->setAlignment(Qt::AlignHCenter);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    column->addStretch(1);
    column->addWidget(m_day);
    column->addWidget(m_month);
    column->addStretch(1);
}

QString MeetingDateBadge::dayText() const
{
    return m_day->text();
}

QString MeetingDateBadge::monthText() const
{
    return m_month->text();
}

void MeetingDateBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    AppStyle::paintCard(painter, rect(), palette(), 9, 0.055);
}

} // namespace cobblewick
