/*
 * Builds the symbol-and-text row of an event's meta line; the text sits in an eliding label in the
 * secondary tone.
 */
#include "EventMetaLabel.h"

#include "style/AppStyle.h"
#include "style/ElidedLabel.h"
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
    , m_title(new ElidedLabel(this, ToneLabel::secondary))
{
    setObjectName(QStringLiteral("eventMetaLabel"));
    m_icon->setObjectName(QStringLiteral("eventMetaIcon"));
    m_title->setObjectName(QStringLiteral("eventMetaTitle"));
    m_title->setFont(AppStyle::font(12, QFont::Medium));
    // Preferred lets the title go below its hint, which happens only once an owner makes the whole
    // row shrinkable.
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_title->setFullText(title);
    // Shown whole unless the owner lets it give way.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // With no stretch between them, the icon and title stay side by side at the row's left, each
    // centred vertically.
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
}

QString EventMetaLabel::title() const
{
    return m_title->text();
}

void EventMetaLabel::setTitle(const QString &title)
{
    // Goes through setFullText as the constructor does, so a later title is cut the same way when
    // space runs short.
    m_title->setFullText(title);
}

} // namespace cobblewick
