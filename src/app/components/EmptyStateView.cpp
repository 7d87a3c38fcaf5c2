/*
 * Builds the empty-state placeholder by stacking a symbol, a title and a description in a vertical
 * layout between two equal stretches, so the group stays vertically centred however tall the
 * widget grows.
 */
#include "EmptyStateView.h"

#include "style/AppStyle.h"
#include "style/PlainText.h"
#include "style/SymbolLabel.h"
#include "style/ToneLabel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace cobblewick {

namespace {
constexpr int iconSize = 44;
}

EmptyStateView::EmptyStateView(const QString &systemImage, const QString &title, const QString &description,
                               QWidget *parent)
    : QWidget(parent)
    , m_icon(new SymbolLabel(systemImage, iconSize, ToneLabel::tertiary, this))
    , m_title(new QLabel(this))
    , m_description(new ToneLabel(ToneLabel::secondary, description, this))
{
    m_icon->setObjectName(QStringLiteral("emptyStateIcon"));
    m_title->setObjectName(QStringLiteral("emptyStateTitle"));
    m_description->setObjectName(QStringLiteral("emptyStateDescription"));
    PlainText::setLabel(m_title, title);
    // An empty description is hidden, so the layout gives it no row and no spacing beneath the
    // title.
    m_description->setVisible(!description.isEmpty());
    for (QLabel *label : {m_title, m_description}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
    }
    m_title->setFont(AppStyle::font(17, QFont::DemiBold));
    m_description->setFont(AppStyle::font(13));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    // With equal stretches above and below, the leftover height is split evenly. Only the icon is
    // centred horizontally by the layout, because the labels span the width and centre their own
    // text.
    layout->addStretch(1);
    layout->addWidget(m_icon, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    layout->addWidget(m_title);
    layout->addWidget(m_description);
    layout->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

} // namespace cobblewick
