/*
 * Builds the popup card as a header row, a 1 px rule and a content area stacked with no spacing,
 * with a CardBorder child laid over all of them. The panel paints its own rounded fill in the
 * Window colour. On each resize it masks itself to the rounded outline, so children are clipped at
 * the corners, then stretches the border overlay over the whole panel and raises it.
 * roundedOutline is shared by the fill, the mask and the border, so all three follow the same
 * corner radius.
 */
#include "AppPopupPanel.h"

#include "AppPopupIconButton.h"
#include "style/AppStyle.h"
#include "style/PlainText.h"
#include "style/ToneLabel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace cobblewick {

namespace {

QPainterPath roundedOutline(const QRectF &rect)
{
    QPainterPath path;
    // The same radius on both axes gives circular corners.
    path.addRoundedRect(rect, AppPopupPanel::cornerRadius, AppPopupPanel::cornerRadius);
    return path;
}

// The hairline around the card, drawn over the clipped children.
class CardBorder : public QWidget {
public:
    explicit CardBorder(QWidget *parent)
        : QWidget(parent)
    {
        // The overlay covers the whole panel, so it lets every click through to the header and the
        // content below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Only the stroke is drawn, and the children stay visible under the overlay.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AppStyle::separator(palette()), 1));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset keeps the 1 px stroke inside the masked area.
        painter.drawPath(roundedOutline(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
    }
};

class Rule : public QWidget {
public:
    explicit Rule(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    // Unlike HairlineRule, this rule uses the separator colour at full strength.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), AppStyle::separator(palette())); }
};

// The text background at 0.92 over the card; the content sits centred on it.
class ContentArea : public QWidget {
public:
    explicit ContentArea(QWidget *parent)
        : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QColor tint = palette().color(QPalette::Base);
        // At 0.92 alpha, a little of the panel's Window fill shows through the Base tint.
        tint.setAlphaF(0.92);
        QPainter(this).fillRect(rect(), tint);
    }
};

} // namespace

AppPopupPanel::AppPopupPanel(const QString &title, const std::optional<QString> &subtitle,
                             std::function<void()> onClose, const QList<QWidget *> &actions, QWidget *content,
                             QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("popupPanel"));

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("popupHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(18, 13, 18, 13);
    row->setSpacing(12);

    auto *titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(2);
    auto *titleLabel = new QLabel(header);
    titleLabel->setObjectName(QStringLiteral("popupTitle"));
    PlainText::setLabel(titleLabel, title);
    titleLabel->setFont(AppStyle::font(15, QFont::DemiBold));
    titleLabel->setWordWrap(true);
    titleBlock->addWidget(titleLabel);
    // A subtitle of white space and line breaks alone shows nothing; any other is shown untrimmed.
    if (subtitle && !subtitle->trimmed().isEmpty()) {
        auto *subtitleLabel = new ToneLabel(ToneLabel::secondary, *subtitle, header);
        subtitleLabel->setObjectName(QStringLiteral("popupSubtitle"));
        subtitleLabel->setFont(AppStyle::font(12));
        subtitleLabel->setWordWrap(true);
        titleBlock->addWidget(subtitleLabel);
    }
    // Stretch 1 gives the spare width to the title block, so the actions and the close button sit
    // at the right.
    row->addLayout(titleBlock, 1);
    row->addSpacing(16);
    for (QWidget *action : actions) {
        // The caller's widgets move into the header and are deleted with the panel.
        action->setParent(header);
        row->addWidget(action, 0, Qt::AlignVCenter);
    }
    if (onClose) {
        // "Close" serves as the button's tooltip and its accessible name.
        auto *close = new AppPopupIconButton(QStringLiteral("xmark"), QStringLiteral("Close"), std::move(onClose), header);
        close->setObjectName(QStringLiteral("popupClose"));
        row->addWidget(close, 0, Qt::AlignVCenter);
    }

    auto *rule = new Rule(this);
    rule->setObjectName(QStringLiteral("popupRule"));

    auto *area = new ContentArea(this);
    area->setObjectName(QStringLiteral("popupContent"));
    auto *areaLayout = new QGridLayout(area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    // A null content leaves the tinted area empty.
    if (content) {
        // Content that wants to grow fills the area; smaller content sits in its centre.
        const QSizePolicy policy = content->sizePolicy();
        Qt::Alignment alignment;
        // Only Expanding and MinimumExpanding carry ExpandFlag. Content that is Preferred across
        // and Expanding down gets AlignHCenter alone, so it is centred across and fills the
        // height.
        if (!(policy.horizontalPolicy() & QSizePolicy::ExpandFlag))
            alignment |= Qt::AlignHCenter;
        if (!(policy.verticalPolicy() & QSizePolicy::ExpandFlag))
            alignment |= Qt::AlignVCenter;
        // With no alignment flags set, the content fills the whole cell.
        areaLayout->addWidget(content, 0, 0, alignment);
    }

    auto *card = new QVBoxLayout(this);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(0);
    card->addWidget(header);
    card->addWidget(rule);
    // The content area takes all the height the header and rule leave.
    card->addWidget(area, 1);

    m_border = new CardBorder(this);
    // Raised so the stroke lies above every sibling created before it.
    m_border->raise();
}

// The outline is the full rectangle, not inset; the border inset is applied only in CardBorder.
QPainterPath AppPopupPanel::outline() const { return roundedOutline(QRectF(rect())); }

void AppPopupPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The antialiased fill leaves the area outside the rounded corners unpainted.
    painter.fillPath(outline(), palette().color(QPalette::Window));
}

void AppPopupPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Children are clipped to the rounded card; the border overlay is drawn on top.
    setMask(QRegion(outline().toFillPolygon().toPolygon()));
    // Each resize stretches the overlay to the new size and raises it again above the children.
    m_border->setGeometry(rect());
    m_border->raise();
}

} // namespace cobblewick
