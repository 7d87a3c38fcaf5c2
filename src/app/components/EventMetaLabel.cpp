#include "EventMetaLabel.h"

#include "style/AppStyle.h"
#include "style/PlainText.h"
#include "style/SymbolLabel.h"
#include "style/ToneLabel.h"

#include <QHBoxLayout>

namespace cobblewick {

namespace {
constexpr int iconSize = 12;
}

EventMetaLabel::EventMetaLabel(const QString &systemImage, const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_icon(new SymbolLabel(systemImage, iconSize, ToneLabel::secondary, this))
    , m_title(new ToneLabel(ToneLabel::secondary, PlainText::oneLine(title), this))
{
    setObjectName(QStringLiteral("eventMetaLabel"));
    m_icon->setObjectName(QStringLiteral("eventMetaIcon"));
    m_title->setObjectName(QStringLiteral("eventMetaTitle"));
    m_title->setFont(AppStyle::font(12, QFont::Medium));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
}

QString EventMetaLabel::title() const { return m_title->text(); }

void EventMetaLabel::setTitle(const QString &title)
{
    m_title->setText(PlainText::oneLine(title));
}

} // namespace cobblewick
