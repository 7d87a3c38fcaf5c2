#include "NoticeCard.h"

#include "style/AppStyle.h"
#include "style/SymbolLabel.h"
#include "style/ToneLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace cobblewick {

NoticeCard::NoticeCard(QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(this))
    , m_detail(new ToneLabel(ToneLabel::secondary, QString(), this))
    , m_row(new QHBoxLayout(this))
{
    m_title->setFont(AppStyle::font(15, QFont::DemiBold));
    m_title->setWordWrap(true);
    m_title->setTextFormat(Qt::PlainText);
    m_detail->setFont(AppStyle::font(13));
    m_detail->setWordWrap(true);
    m_detail->setTextFormat(Qt::PlainText);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    m_row->setContentsMargins(16, 14, 16, 14);
    m_row->setSpacing(14);
    m_row->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.triangle"), 18, ToneLabel::secondary, this), 0,
                     Qt::AlignTop);
    m_row->addLayout(texts, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    hide();
}

void NoticeCard::addButton(QPushButton *button)
{
    if (!std::exchange(m_hasButtons, true))
        m_row->addSpacing(18);
    m_row->addWidget(button, 0, Qt::AlignVCenter);
}

void NoticeCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    AppStyle::paintCard(painter, rect(), palette(), 16, 0.045, 0.09);
}

} // namespace cobblewick
