/*
 * Shows a warning card with a symbol, a bold title and a secondary detail, and lays out any
 * buttons either beside the texts or under them. The constructor nests the layouts: m_row holds
 * the symbol and m_body, and m_body holds the texts and m_buttons. placeButtons() switches
 * m_body's direction from the card's current width, and both addButton() and each resize call it.
 * paintEvent() draws only the card background, and the card stays hidden until its owner shows it.
 */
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

namespace {
// The texts keep at least this width beside the buttons; narrower, the buttons go under them.
constexpr int leastTextWidth = 240;
// Used as m_body's spacing and also subtracted in placeButtons(), so the width check counts the
// gap that the layout really leaves.
constexpr int buttonGap = 18;
} // namespace

NoticeCard::NoticeCard(QWidget *parent)
    : QWidget(parent)
    , m_symbol(new SymbolLabel(QStringLiteral("exclamationmark.triangle"), 18, ToneLabel::secondary, this))
    , m_title(new QLabel(this))
    , m_detail(new ToneLabel(ToneLabel::secondary, QString(), this))
    , m_row(new QHBoxLayout(this))
    , m_body(new QBoxLayout(QBoxLayout::LeftToRight))
    , m_buttons(new QHBoxLayout)
{
    m_title->setFont(AppStyle::font(15, QFont::DemiBold));
    m_title->setWordWrap(true);
    // With plain text, any markup in a title shows as typed rather than being rendered.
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
    m_row->addWidget(m_symbol, 0, Qt::AlignTop);
    m_body->setSpacing(buttonGap);
    m_body->addLayout(texts, 1);
    m_buttons->setSpacing(14);
    m_body->addLayout(m_buttons);
    m_body->setAlignment(m_buttons, Qt::AlignVCenter);
    m_row->addLayout(m_body, 1);
    // The wrapped texts take the height they need at the card's width.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Hidden until its owner has a notice to show.
    hide();
}

void NoticeCard::setSymbol(const QString &symbol)
{
    m_symbol->setSymbol(symbol);
}

void NoticeCard::addButton(QPushButton *button)
{
    m_buttons->addWidget(button);
    // A new button widens m_buttons, so the placement is checked again at the current width.
    placeButtons();
}

void NoticeCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Runs after the base handler so that width() is already the new width.
    placeButtons();
}

void NoticeCard::placeButtons()
{
    // With no buttons there is nothing to place, and m_body keeps its left-to-right start.
    if (m_buttons->isEmpty())
        return;
    const QMargins margins = m_row->contentsMargins();
    // Works out the width left for texts and buttons. For example, a 600 px card with 16 px
    // margins, a symbol 18 wide and 14 spacing gives 600 − 32 − 18 − 14 = 536.
    const int body = width() - margins.left() - margins.right() - m_row->itemAt(0)->sizeHint().width()
        - m_row->spacing();
    // With 536 and buttons 160 wide: 536 − 18 − 160 = 358 ≥ 240, so the buttons sit beside the
    // texts. At a width of 400, the body is 320, and 320 − 18 − 160 = 142, so the buttons go
    // under.
    const bool beside = body - buttonGap - m_buttons->sizeHint().width() >= leastTextWidth;
    const auto direction = beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // The direction is only set when it switches, so ordinary resizes do not redo m_body's layout.
    if (m_body->direction() == direction)
        return;
    m_body->setDirection(direction);
    // Under the texts, the buttons start at the left edge; beside them, they are centred
    // vertically against the texts.
    m_body->setAlignment(m_buttons, beside ? Qt::AlignVCenter : Qt::AlignLeft);
}

void NoticeCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    AppStyle::paintCard(painter, rect(), palette(), 16, 0.045, 0.09);
}

} // namespace cobblewick
