#include "EmptyStateView.h"

#include "style/AppIcons.h"
#include "style/AppStyle.h"
#include "style/PlainText.h"
#include "style/ToneLabel.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace cobblewick {

namespace {
constexpr int iconSize = 44;
}

EmptyStateView::EmptyStateView(const QString &systemImage, const QString &title, const QString &description,
                               QWidget *parent)
    : QWidget(parent)
    , m_systemImage(systemImage)
    , m_icon(new QLabel(this))
    , m_title(new QLabel(this))
    , m_description(new ToneLabel(ToneLabel::secondary, description, this))
{
    m_icon->setObjectName(QStringLiteral("emptyStateIcon"));
    m_title->setObjectName(QStringLiteral("emptyStateTitle"));
    m_description->setObjectName(QStringLiteral("emptyStateDescription"));
    PlainText::setLabel(m_title, title);
    m_description->setVisible(!description.isEmpty());
    for (QLabel *label : {m_icon, m_title, m_description}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(label != m_icon);
    }
    m_title->setFont(AppStyle::font(17, QFont::DemiBold));
    m_description->setFont(AppStyle::font(13));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    layout->addStretch(1);
    layout->addWidget(m_icon);
    layout->addSpacing(4);
    layout->addWidget(m_title);
    layout->addWidget(m_description);
    layout->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    updateLook();
}

void EmptyStateView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateLook();
}

void EmptyStateView::updateLook()
{
    m_icon->setPixmap(AppIcons::tinted(m_systemImage, iconSize, AppStyle::tertiary(palette()), devicePixelRatioF()));
}

} // namespace cobblewick
