/*
 * Draws the recording pill: a status button, a divider and a stop button in a fixed-size
 * MaterialPanel. setState() stores the new State and calls paintState(), which sets the text,
 * tooltip, tinted icons and colours. It also shows the divider and stop button only while
 * recording, then resizes the pill to fit. A palette change repaints the state, because the tinted
 * icons keep the colour they were made with.
 */
#include "RecordingPill.h"

#include "style/AppIcons.h"
#include "style/AppStyle.h"
#include "style/Divider.h"
#include "style/PlainText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

namespace cobblewick {

namespace {

// Makes a flat, borderless tool button with a pointing-hand cursor, so only its icon and text show
// inside the pill.
QToolButton *plainButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    return button;
}

} // namespace

RecordingPill::RecordingPill(QWidget *parent)
    : MaterialPanel(18, 0.12, parent)
    , m_status(plainButton(this))
    , m_divider(new Divider(1.0, this))
    , m_stop(plainButton(this))
{
    setObjectName(QStringLiteral("recordingPill"));
    m_status->setObjectName(QStringLiteral("recordingStatusButton"));
    m_status->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_status->setFont(AppStyle::font(15, QFont::Medium));
    m_status->setIconSize({16, 16});
    m_divider->setFixedSize(1, 18); // upright in the pill
    m_stop->setObjectName(QStringLiteral("recordingStopButton"));
    m_stop->setToolTip(QStringLiteral("Stop and process"));
    m_stop->setIconSize({14, 14});
    connect(m_status, &QToolButton::clicked, this, &RecordingPill::statusClicked);
    connect(m_stop, &QToolButton::clicked, this, &RecordingPill::stopClicked);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 13, 18, 13);
    row->setSpacing(12);
    row->addWidget(m_status);
    row->addWidget(m_divider);
    row->addWidget(m_stop);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    paintState();
}

QColor RecordingPill::statusColor(const QPalette &palette, bool recording, bool alert)
{
    // An alert takes precedence over the recording state.
    if (alert)
        return AppStyle::isDark(palette) ? QColor::fromRgb(0xff9f0a) : QColor::fromRgb(0xc93400);
    // When not recording and with no alert, the status uses the palette's secondary colour.
    if (!recording)
        return AppStyle::secondary(palette);
    return AppStyle::isDark(palette) ? QColor::fromRgb(0x30d158) : QColor::fromRgb(0x248a3d);
}

void RecordingPill::setState(const State &state)
{
    // An equal state skips the repaint, so repeated identical updates cost nothing.
    if (state == m_state)
        return;
    m_state = state;
    paintState();
}

void RecordingPill::paintState()
{
    const QColor color = statusColor(palette(), m_state.recording, m_state.alert);
    // The icons are tinted at the screen's pixel ratio.
    const qreal dpr = devicePixelRatioF();
    m_status->setText(PlainText::mnemonicSafe(m_state.text));
    m_status->setToolTip(PlainText::toolTip(m_state.help));
    m_status->setIcon(QIcon(AppIcons::tinted(m_state.symbol, 16, color, dpr)));
    // The text colour goes through ButtonText so the label matches the tinted icon.
    QPalette statusPalette = m_status->palette();
    statusPalette.setColor(QPalette::ButtonText, color);
    m_status->setPalette(statusPalette);
    m_divider->setVisible(m_state.recording);
    m_stop->setVisible(m_state.recording);
    m_stop->setEnabled(m_state.stopEnabled);
    // A disabled stop button uses the fainter tertiary colour.
    const QColor stopColor = m_state.stopEnabled ? AppStyle::secondary(palette()) : AppStyle::tertiary(palette());
    m_stop->setIcon(QIcon(AppIcons::tinted(QStringLiteral("stop.fill"), 14, stopColor, dpr)));
    // The size policy is Fixed, so the pill is resized here to fit its new text and to show or
    // hide the stop button.
    adjustSize();
}

void RecordingPill::changeEvent(QEvent *event)
{
    MaterialPanel::changeEvent(event);
    // The icons are pixmaps tinted from the old palette and must be made again.
    if (event->type() == QEvent::PaletteChange)
        paintState();
}

} // namespace cobblewick
