/*
 * Shows the card shown before a scheduled meeting starts: an icon tile, a title giving the start
 * time, a fixed hint, and a Start Now button that emits startRequested. title() builds the heading
 * from the start time, choosing among four wordings depending on which parts DateText yields.
 * setBusy() enables or disables the button, and each time its state changes, paintStartIcon()
 * tints the waveform icon to the matching active or disabled text colour. A palette change tints
 * the icon again, and paintEvent() draws the same card background as the notice card.
 */
#include "ScheduledMeetingBanner.h"

#include "components/DateText.h"
#include "style/AppIcons.h"
#include "style/AppStyle.h"
#include "style/PlainText.h"
#include "style/SymbolLabel.h"
#include "style/ToneLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace cobblewick {

namespace {

// The symbol on its small tile.
class IconTile : public QWidget {
public:
    // A 34 px square whose centred symbol sits on a rounded tile painted in paintEvent().
    explicit IconTile(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(34, 34);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SymbolLabel(QStringLiteral("calendar.badge.clock"), 18, ToneLabel::secondary, this), 0,
                          Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppStyle::primary(palette(), 0.06));
        // The tile is a faint tint of the primary colour with 10 px rounded corners.
        painter.drawRoundedRect(rect(), 10, 10);
    }
};

} // namespace

// The start time and the busy flag are applied after the layout is built, through the same setters
// that later updates use.
ScheduledMeetingBanner::ScheduledMeetingBanner(const std::optional<QString> &startsAt, bool busy, QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(this))
    , m_start(new QPushButton(QStringLiteral("Start Now"), this))
{
    setObjectName(QStringLiteral("scheduledMeetingBanner"));
    m_title->setObjectName(QStringLiteral("scheduledTitle"));
    m_title->setFont(AppStyle::font(15, QFont::DemiBold));
    m_title->setWordWrap(true);
    auto *hint = new ToneLabel(ToneLabel::secondary, QStringLiteral("You can add preparation notes before recording starts."), this);
    hint->setObjectName(QStringLiteral("scheduledHint"));
    hint->setFont(AppStyle::font(13));
    hint->setWordWrap(true);
    m_start->setObjectName(QStringLiteral("startNowButton"));
    connect(m_start, &QPushButton::clicked, this, &ScheduledMeetingBanner::startRequested);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(m_title);
    texts->addWidget(hint);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    row->addWidget(new IconTile(this), 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addSpacing(18);
    row->addWidget(m_start, 0, Qt::AlignVCenter);
    // As tall as its wrapped texts need at its width: a fixed height would be the height at
    // the texts' preferred width, and cut them in a narrow column.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    // The title goes through PlainText::setLabel, both here and on each later change.
    setStartsAt(startsAt);
    // The button starts enabled, so setBusy(false) returns early without painting; the explicit
    // paint that follows covers that case.
    setBusy(busy);
    paintStartIcon();
}

QString ScheduledMeetingBanner::title(const std::optional<QString> &startsAt)
{
    // With no usable date, the title falls back to the generic wording.
    if (!DateText::date(startsAt))
        return QStringLiteral("Meeting is scheduled");
    const QString day = DateText::isolated(DateText::relative(startsAt));
    const QString time = DateText::isolated(DateText::time(startsAt));
    // With both parts, for example a day of "tomorrow" and a time of "9:00", the title reads
    // "Meeting starts tomorrow at 9:00".
    if (!day.isEmpty() && !time.isEmpty())
        return QStringLiteral("Meeting starts ") + day + QStringLiteral(" at ") + time;
    if (!day.isEmpty())
        return QStringLiteral("Meeting starts ") + day;
    if (!time.isEmpty())
        return QStringLiteral("Meeting starts at ") + time;
    // The date is present, but neither the day nor the time gave any text.
    return QStringLiteral("Meeting is scheduled");
}

void ScheduledMeetingBanner::setStartsAt(const std::optional<QString> &startsAt)
{
    PlainText::setLabel(m_title, title(startsAt));
}

void ScheduledMeetingBanner::setBusy(bool busy)
{
    // When the enabled state already matches, the icon is left as it is.
    if (m_start->isEnabled() == !busy)
        return;
    m_start->setEnabled(!busy);
    paintStartIcon();
}

void ScheduledMeetingBanner::paintStartIcon()
{
    // The colour group follows the button's enabled state, so the icon dims along with its text.
    const QPalette::ColorGroup group = m_start->isEnabled() ? QPalette::Active : QPalette::Disabled;
    m_start->setIcon(QIcon(AppIcons::tinted(QStringLiteral("waveform"), 14, palette().color(group, QPalette::ButtonText),
                                            devicePixelRatioF())));
}

void ScheduledMeetingBanner::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The icon was tinted from the old palette, so it is made again here.
    if (event->type() == QEvent::PaletteChange)
        paintStartIcon();
}

void ScheduledMeetingBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The background is the same card as NoticeCard's, with the same radius and shading values.
    AppStyle::paintCard(painter, rect(), palette(), 16, 0.045, 0.09);
}

} // namespace cobblewick
