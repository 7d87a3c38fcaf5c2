/*
 * Builds the signed-out window: an error notice at the top, a centred title and subtitle, and a
 * sign-in section, with expanding spacers above and below. The sign-in button paints only its card
 * and focus ring; a row of child widgets inside it carries the mark, the text, and a spinner or an
 * arrow. Clicks and Return or Enter call the model's Google sign-in. The model's busy and pending
 * signals drive updateState, which enables buttons and shows either the spinner or the arrow and
 * the pending label with Cancel. setDevelopmentSignIn stores a callback and shows a second button
 * only when that callback is non-empty.
 */
#include "shell/AuthView.h"

#include "app/AppModel.h"
#include "shell/ErrorNotice.h"
#include "style/AppStyle.h"
#include "style/SymbolLabel.h"
#include "style/ToneLabel.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QVariantAnimation>

namespace cobblewick {
namespace {

// The "G" in a quiet circle at the start of the sign-in button; no image resources.
class GoogleMark : public QWidget {
public:
    explicit GoogleMark(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("googleMark"));
        // At 24 pixels wide, width() / 2.0 in paintEvent gives 12, half the side, which is what
        // makes the card a circle.
        setFixedSize(24, 24);
        // Clicks pass through to the sign-in button beneath, so the mark never swallows a press.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        AppStyle::paintCard(p, rect(), palette(), width() / 2.0, 0.07);
        p.setFont(AppStyle::font(13, QFont::DemiBold));
        p.setPen(AppStyle::secondary(palette()));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("G"));
    }
};

// A small indeterminate progress ring, turning while it is shown.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(16, 16);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // One full turn, 0 to 360 degrees, every 900 ms; a loop count of -1 repeats until stopped,
        // and each new value schedules a repaint.
        m_turn.setStartValue(0);
        m_turn.setEndValue(360);
        m_turn.setDuration(900);
        m_turn.setLoopCount(-1);
        connect(&m_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

protected:
    // The animation runs only while the spinner is visible, so the hidden spinner of an idle
    // screen causes no repaints.
    void showEvent(QShowEvent *) override { m_turn.start(); }
    void hideEvent(QHideEvent *) override { m_turn.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setPen(QPen(AppStyle::primary(palette(), 0.12), 2));
        p.drawEllipse(ring);
        QPen arc(AppStyle::secondary(palette()), 2);
        arc.setCapStyle(Qt::RoundCap);
        p.setPen(arc);
        // Qt takes arc angles in sixteenths of a degree, counter-clockwise for positive values, so
        // negating the value turns a 100-degree arc clockwise. For example, a value of 90 starts
        // the arc at -1440, which is -90 degrees.
        p.drawArc(ring, -m_turn.currentValue().toInt() * 16, 100 * 16);
    }

private:
    QVariantAnimation m_turn;
};

// "Continue with Google": a fixed 320 × 44 rounded button whose whole shape takes clicks.
class SignInButton : public QAbstractButton {
public:
    explicit SignInButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(320, 44);
        setCursor(Qt::PointingHandCursor);
        // The text sets the accessible name and the child label's text; paintEvent draws no text
        // itself.
        setText(tr("Continue with Google"));
        setAccessibleName(text());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The stronger value applies while the button is held down.
        AppStyle::paintCard(p, rect(), palette(), 14, isDown() ? 0.09 : 0.045);
        if (hasFocus()) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(AppStyle::accent(palette(), 0.6), 2));
            // Insetting by 1.5 keeps the 2-pixel pen, which is centred on the path, wholly inside
            // the widget.
            p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 13, 13);
        }
    }
};

} // namespace

AuthView::AuthView(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("authView"));
    setWindowTitle(tr("Cobblewick"));
    setMinimumSize(minimumViewSize);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(48, 16, 48, 0);
    column->setSpacing(26);
    column->addWidget(new ErrorNotice(m_model, this));
    // Together with the matching spacer after the section, this keeps the content vertically
    // centred, with at least 42 pixels above it.
    column->addSpacerItem(new QSpacerItem(0, 42, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto *header = new QWidget(this);
    // Limits the header to 360 pixels, so the word-wrapped subtitle breaks within that width.
    header->setMaximumWidth(360);
    auto *headerLines = new QVBoxLayout(header);
    headerLines->setContentsMargins(0, 0, 0, 0);
    headerLines->setSpacing(8);
    auto *title = new QLabel(tr("Cobblewick"), header);
    title->setObjectName(QStringLiteral("authTitle"));
    title->setFont(AppStyle::font(38, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    auto *subtitle = new ToneLabel(ToneLabel::secondary, tr("Sign in to continue"), header);
    subtitle->setObjectName(QStringLiteral("authSubtitle"));
    subtitle->setFont(AppStyle::font(15, QFont::Medium));
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    headerLines->addWidget(title);
    headerLines->addWidget(subtitle);
    column->addWidget(header, 0, Qt::AlignHCenter);

    auto *section = new QVBoxLayout;
    section->setSpacing(10);
    m_signInButton = new SignInButton(this);
    m_signInButton->setObjectName(QStringLiteral("googleSignInButton"));
    // The layout belongs to the button itself, so its children sit inside the fixed 320 × 44
    // shape.
    auto *label = new QHBoxLayout(m_signInButton);
    label->setContentsMargins(12, 0, 12, 0);
    label->setSpacing(11);
    label->addWidget(new GoogleMark(m_signInButton));
    auto *text = new QLabel(m_signInButton->text(), m_signInButton);
    text->setFont(AppStyle::font(14, QFont::DemiBold));
    // Lets presses on the text reach the button.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(text);
    // Pushes the spinner and the arrow to the button's right end.
    label->addStretch(1);
    m_spinner = new Spinner(m_signInButton);
    m_spinner->setObjectName(QStringLiteral("signInSpinner"));
    auto *arrow = new SymbolLabel(QStringLiteral("arrow.right"), 13, ToneLabel::secondary, m_signInButton);
    arrow->setObjectName(QStringLiteral("signInArrow"));
    arrow->setFixedSize(16, 16);
    arrow->setAlignment(Qt::AlignCenter);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_arrow = arrow;
    // The spinner and the arrow share the right end; updateState shows exactly one of them,
    // depending on busy.
    label->addWidget(m_spinner);
    label->addWidget(m_arrow);
    section->addWidget(m_signInButton, 0, Qt::AlignHCenter);
    m_devSignInButton = new QPushButton(tr("Continue with Development Sign-In"), this);
    m_devSignInButton->setObjectName(QStringLiteral("devSignInButton"));
    // Stays hidden until setDevelopmentSignIn receives a non-empty function.
    m_devSignInButton->hide();
    section->addWidget(m_devSignInButton, 0, Qt::AlignHCenter);

    m_pendingLabel = new ToneLabel(ToneLabel::secondary, tr("Finish signing in in your web browser."), this);
    m_pendingLabel->setObjectName(QStringLiteral("signInPendingLabel"));
    m_pendingLabel->setFont(AppStyle::font(13));
    m_pendingLabel->setAlignment(Qt::AlignCenter);
    section->addWidget(m_pendingLabel, 0, Qt::AlignHCenter);
    m_cancelButton = new QPushButton(tr("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelSignInButton"));
    section->addWidget(m_cancelButton, 0, Qt::AlignHCenter);
    column->addLayout(section);
    column->addSpacerItem(new QSpacerItem(0, 42, QSizePolicy::Minimum, QSizePolicy::Expanding));

    connect(m_signInButton, &QAbstractButton::clicked, this, &AuthView::signIn);
    connect(m_cancelButton, &QAbstractButton::clicked, this, [this] { m_model.cancelSignIn(); });
    connect(m_devSignInButton, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws std::bad_function_call, so the click does nothing
        // while no callback is set.
        if (m_devSignIn)
            m_devSignIn();
    });
    // Return and Enter act like a click, and like a click do nothing while disabled.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter})
        connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, m_signInButton, &QAbstractButton::click);
    connect(&m_model, &AppModel::busyChanged, this, &AuthView::updateState);
    connect(&m_model, &AppModel::signInPendingChanged, this, &AuthView::updateState);
    // The signals fire only on change, so this first call matches the widgets to the model's
    // current state.
    updateState();
}

void AuthView::setDevelopmentSignIn(std::function<void()> signIn)
{
    m_devSignIn = std::move(signIn);
    // An empty function converts to false, which hides the button again.
    m_devSignInButton->setVisible(bool(m_devSignIn));
}

void AuthView::signIn()
{
    // Not kept: the sign-in runs on when this screen goes, and reports through the model.
    m_model.signInWithGoogle();
}

void AuthView::updateState()
{
    const bool busy = m_model.busy();
    // QAbstractButton::click does nothing while the button is disabled, so the Return and Enter
    // shortcuts also stop while busy.
    m_signInButton->setEnabled(!busy);
    m_devSignInButton->setEnabled(!busy);
    m_spinner->setVisible(busy);
    m_arrow->setVisible(!busy);
    const bool pending = m_model.signInPending();
    // The pending label and Cancel follow the pending flag alone, independent of busy.
    m_pendingLabel->setVisible(pending);
    m_cancelButton->setVisible(pending);
}

} // namespace cobblewick
