/*
 * A rounded input bar: a plain-text field that grows from one to three visual lines, a busy
 * indicator and a send button. Return or Enter without Shift in the field emits submitted instead
 * of starting a line. Typing emits textEdited and activated, as do presses in the field and focus
 * the coach moves there. The field's height is fitted again when its document's size changes, its
 * viewport resizes or setText replaces the text. The button is drawn from a Button value and drawn
 * again on palette changes, because its icon is tinted with the palette.
 */
#include "AskBar.h"

#include "components/PasteSafe.h"
#include "style/AppIcons.h"
#include "meeting/VisualLines.h"
#include "style/AppStyle.h"
#include "style/ElidedButton.h"
#include "style/PlainText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QAbstractTextDocumentLayout>

namespace cobblewick {

namespace {
constexpr int maxLines = 3;
constexpr int fieldFontSize = 14;

// The coach moved the focus into the field: a click, Tab or a shortcut.
bool isCoachsFocus(Qt::FocusReason reason)
{
    // Focus from a popup closing or the window being activated has other reasons and is left out.
    return reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
        || reason == Qt::ShortcutFocusReason;
}

// The send button: short of room, its symbol with the title as its tip rather than "W…".
QPushButton *commandButton(QWidget *parent)
{
    auto *button = new ElidedButton(parent);
    button->setTextWholeOrNone(true);
    return button;
}
} // namespace

AskBar::AskBar(const Options &options, QWidget *parent)
    : MaterialPanel(options.radius, 0.12, parent)
    , m_field(new PasteSafe<QPlainTextEdit>(this))
    , m_progress(new QProgressBar(this))
    , m_send(commandButton(this))
{
    setObjectName(QStringLiteral("askBar"));
    m_field->setObjectName(QStringLiteral("askField"));
    m_field->setPlaceholderText(options.placeholder);
    m_field->setFrameShape(QFrame::NoFrame);
    m_field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves the focus on rather than typing a tab.
    m_field->setTabChangesFocus(true);
    m_field->viewport()->setAutoFillBackground(false);
    m_field->setBackgroundVisible(false);
    m_field->setFont(AppStyle::font(fieldFontSize));
    m_field->document()->setDocumentMargin(0);
    m_field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The placeholder always shows whole; the button gives up its room first.
    m_field->setMinimumWidth(m_field->fontMetrics().horizontalAdvance(options.placeholder) + 4);
    // Key and focus events reach the field; presses and resizes reach its viewport, so both are
    // watched.
    m_field->installEventFilter(this);
    m_field->viewport()->installEventFilter(this);
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        emit textEdited(m_field->toPlainText());
        emit activated();
    });
    // The plain-text layout reports its line count as the document's height.
    connect(m_field->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &AskBar::fitField);

    m_progress->setObjectName(QStringLiteral("askProgress"));
    // A range of 0 to 0 shows a busy bar with no progress.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(28, 6);
    m_progress->hide();

    m_send->setObjectName(QStringLiteral("askSendButton"));
    connect(m_send, &QPushButton::clicked, this, &AskBar::sendClicked);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(options.padding);
    row->setSpacing(12);
    row->addWidget(m_field, 1, Qt::AlignVCenter);
    row->addWidget(m_progress, 0, Qt::AlignVCenter);
    row->addWidget(m_send, 0, Qt::AlignVCenter);
    // Fitted once so that the bar starts one line high.
    fitField();
}

QString AskBar::text() const { return m_field->toPlainText(); }

void AskBar::setText(const QString &text)
{
    // Same text returns at once, leaving the cursor where it is.
    if (m_field->toPlainText() == text)
        return;
    // With the field's signals blocked, text set by code emits neither textEdited nor activated.
    const QSignalBlocker blocker(m_field);
    m_field->setPlainText(text);
    m_field->moveCursor(QTextCursor::End);
    fitField();
}

void AskBar::setButton(const Button &button)
{
    // An equal Button is not drawn again.
    if (button == m_button)
        return;
    m_button = button;
    paintButton();
}

void AskBar::setBusy(bool busy) { m_progress->setVisible(busy); }

void AskBar::paintButton()
{
    const bool iconOnly = m_button.title.isEmpty();
    m_send->setText(PlainText::mnemonicSafe(m_button.title));
    m_send->setToolTip(PlainText::toolTip(m_button.help));
    m_send->setEnabled(m_button.enabled);
    // Icons are 18 px alone and 14 px beside a title.
    const int size = iconOnly ? 18 : 14;
    // A disabled button's icon takes the disabled button text colour.
    const QPalette::ColorGroup group = m_button.enabled ? QPalette::Active : QPalette::Disabled;
    m_send->setIcon(QIcon(AppIcons::tinted(m_button.symbol, size, palette().color(group, QPalette::ButtonText),
                                           devicePixelRatioF())));
    m_send->setIconSize({size, size});
    m_send->setFont(AppStyle::font(13, QFont::DemiBold));
    if (iconOnly)
        m_send->setFixedSize(36, 30);
    else {
        m_send->setMinimumSize(0, 30);
        m_send->setMaximumSize(QWIDGETSIZE_MAX, 30);
    }
}

void AskBar::fitField()
{
    // Visual lines of the wrapped text, from one to three.
    const int lines = std::clamp(visualLines(m_field->document()), 1, maxLines);
    const int lineHeight = QFontMetrics(m_field->font()).lineSpacing();
    const QMargins frame = m_field->contentsMargins();
    // With 17 px line spacing and no margins, three lines give 3 × 17 + 4 = 55 px.
    m_field->setFixedHeight(lines * lineHeight + frame.top() + frame.bottom() + 4);
}

void AskBar::changeEvent(QEvent *event)
{
    MaterialPanel::changeEvent(event);
    // The icon's tint came from the old palette.
    if (event->type() == QEvent::PaletteChange)
        paintButton();
}

bool AskBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Enter on the keypad submits too; Shift leaves the key to the field, which starts a new
        // line.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !(key->modifiers() & Qt::ShiftModifier)) {
            emit submitted();
            // Consumed, so the field inserts no line break.
            return true;
        }
    }
    // Focus that comes back to the field (a menu or a dialog closed, the window activated)
    // is no act of the coach's.
    if (watched == m_field && event->type() == QEvent::FocusIn
        && isCoachsFocus(static_cast<QFocusEvent *>(event)->reason()))
        emit activated();
    // Presses on the text land on the viewport, not the field.
    if (watched == m_field->viewport() && event->type() == QEvent::MouseButtonPress)
        emit activated();
    // A new viewport width wraps the text again and can change its line count.
    if (watched == m_field->viewport() && event->type() == QEvent::Resize)
        fitField();
    // Every event still goes on to the field.
    return MaterialPanel::eventFilter(watched, event);
}

} // namespace cobblewick
