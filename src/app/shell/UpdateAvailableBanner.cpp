/*
 * Builds the update banner: a painted rounded card holding a symbol, a title, a one-line detail,
 * an Update button and a close button, with a drop shadow drawn in this widget's margins.
 * setUpdate stores the update and rewrites the detail; the buttons only re-emit as showUpdate and
 * dismiss. For a fade, beginFade puts an opacity effect on the whole widget and switches the
 * card's shadow off, and endFade removes the opacity and switches the shadow back on, so the two
 * calls go in pairs.
 */
#include "shell/UpdateAvailableBanner.h"

#include "style/AppIcons.h"
#include "style/AppStyle.h"
#include "style/ElidedLabel.h"
#include "style/PlainText.h"
#include "style/SymbolLabel.h"
#include "style/ToneLabel.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace cobblewick {
namespace {

// shadowMargins derives the room left around the card from both the blur and the downward drop.
constexpr int kShadowBlur = 18;
constexpr int kShadowDrop = 8;

// The card: window colour in a rounded rectangle with a hairline.
class BannerCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The rectangle is inset half a pixel so the 1-pixel hairline falls on whole pixels and
        // stays inside the widget instead of being cut at its edges.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        p.fillPath(shape, palette().color(QPalette::Window));
        p.setPen(QPen(AppStyle::primary(palette(), 0.11), 1));
        p.drawPath(shape);
    }
};

// "Update": text and symbol on a quiet rounded fill.
class UpdateButton : public QAbstractButton {
public:
    explicit UpdateButton(QWidget *parent) : QAbstractButton(parent)
    {
        setText(tr("Update"));
        setFont(AppStyle::font(13, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(30);
    }

    QSize sizeHint() const override
    {
        // Left padding 10, icon 13, gap 5, text, right padding 10: a 50-pixel text gives 88.
        return {10 + kIcon + 5 + fontMetrics().horizontalAdvance(text()) + 10, 30};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // A pressed button shows a stronger fill, 0.14 against 0.07.
        AppStyle::paintCard(p, rect(), palette(), 8, isDown() ? 0.14 : 0.07, 0.09);
        const QColor ink = AppStyle::primary(palette());
        const QRect content = rect().adjusted(10, 0, -10, 0);
        const int textWidth = fontMetrics().horizontalAdvance(text());
        // Icon, gap and text are centred as one group inside the 10-pixel insets: at width 88 with
        // a 50-pixel text the content is 68 wide and the group starts at 10 + (68 − 68) / 2 = 10.
        const int left = content.left() + (content.width() - (kIcon + 5 + textWidth)) / 2;
        p.drawPixmap(left, (height() - kIcon) / 2,
                     AppIcons::tinted(QStringLiteral("arrow.down"), kIcon, ink, devicePixelRatioF()));
        p.setPen(ink);
        p.drawText(QRect(left + kIcon + 5, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    static constexpr int kIcon = 13;
};

// The close button: the whole 28 × 28 frame takes the click.
class DismissButton : public QAbstractButton {
public:
    explicit DismissButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(28, 28);
        setToolTip(tr("Dismiss"));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        constexpr int icon = 11;
        p.drawPixmap((width() - icon) / 2, (height() - icon) / 2,
                     AppIcons::tinted(QStringLiteral("xmark"), icon, AppStyle::secondary(palette()),
                                        devicePixelRatioF()));
    }
};

} // namespace

UpdateAvailableBanner::UpdateAvailableBanner(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    // The outer margins reserve the room the card's shadow needs, so it is drawn inside this
    // widget and not cut off.
    outer->setContentsMargins(shadowMargins());
    auto *card = new BannerCard(this);
    card->setObjectName(QStringLiteral("updateBannerCard"));
    outer->addWidget(card);
    // Kept in m_shadow so beginFade and endFade can switch this same effect off and on.
    m_shadow = new QGraphicsDropShadowEffect(card);
    m_shadow->setColor(QColor(0, 0, 0, 26));
    m_shadow->setBlurRadius(kShadowBlur);
    m_shadow->setOffset(0, kShadowDrop);
    card->setGraphicsEffect(m_shadow);

    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    auto *icon = new SymbolLabel(QStringLiteral("arrow.down.circle.fill"), 20, ToneLabel::secondary, card);
    icon->setFixedSize(24, 24);
    icon->setAlignment(Qt::AlignCenter);
    row->addWidget(icon);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new ElidedLabel(card);
    title->setFullText(tr("Update available"));
    title->setObjectName(QStringLiteral("updateTitleLabel"));
    title->setFont(AppStyle::font(14, QFont::DemiBold));
    m_detail = new ToneLabel(ToneLabel::secondary, {}, card);
    // With the Ignored horizontal policy, the label's text width plays no part in the row's width.
    m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_detail->setObjectName(QStringLiteral("updateDetailLabel"));
    m_detail->setFont(AppStyle::font(12, QFont::Medium));
    // One line each; a narrow window cuts them short rather than growing.
    texts->addWidget(title);
    texts->addWidget(m_detail);
    // Stretch 1 gives the text column all spare width, so the buttons keep their own sizes at the
    // right.
    row->addLayout(texts, 1);
    row->addSpacing(12);

    auto *update = new UpdateButton(card);
    update->setObjectName(QStringLiteral("updateButton"));
    row->addWidget(update);
    auto *close = new DismissButton(card);
    close->setObjectName(QStringLiteral("dismissUpdateButton"));
    row->addWidget(close);
    connect(update, &QAbstractButton::clicked, this, &UpdateAvailableBanner::showUpdate);
    connect(close, &QAbstractButton::clicked, this, &UpdateAvailableBanner::dismiss);
}

void UpdateAvailableBanner::setUpdate(const AvailableUpdate &update)
{
    m_update = update;
    // Folded to a single line, so a version containing line breaks cannot make the card taller.
    PlainText::setLabel(m_detail, PlainText::oneLine(detailText(update)));
}

QString UpdateAvailableBanner::detailText(const AvailableUpdate &update)
{
    // A version that is only whitespace counts as blank and gets the generic line; " 1.2 " gives
    // the versioned sentence with "1.2".
    const QString version = update.version.trimmed();
    if (version.isEmpty())
        return tr("A new Cobblewick build is ready.");
    return tr("Cobblewick %1 is ready.").arg(version);
}

QGraphicsOpacityEffect *UpdateAvailableBanner::beginFade()
{
    // The shadow is disabled rather than removed, so endFade can bring back the same effect
    // object.
    m_shadow->setEnabled(false);
    auto *fade = new QGraphicsOpacityEffect(this);
    // setGraphicsEffect deletes any effect set before, so a second beginFade without endFade
    // discards the earlier opacity effect.
    setGraphicsEffect(fade);
    return fade;
}

void UpdateAvailableBanner::endFade()
{
    // Setting no effect deletes the opacity effect returned by beginFade, so callers must not use
    // that pointer after this.
    setGraphicsEffect(nullptr);
    m_shadow->setEnabled(true);
}

QMargins UpdateAvailableBanner::shadowMargins()
{
    // Left and right take the full blur; the drop moves the shadow down, so the top needs blur −
    // drop and the bottom blur + drop: 18, 10, 18, 26.
    return {kShadowBlur, kShadowBlur - kShadowDrop, kShadowBlur, kShadowBlur + kShadowDrop};
}

} // namespace cobblewick
