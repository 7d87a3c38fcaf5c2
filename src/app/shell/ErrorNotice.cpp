#include "shell/ErrorNotice.h"

#include "app/AppModel.h"
#include "app/EditOutbox.h"
#include "components/OverlayShadow.h"
#include "components/SelectableTextView.h"
#include "style/AppStyle.h"
#include "style/PlainText.h"
#include "style/SymbolLabel.h"
#include "style/ToneLabel.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <utility>

namespace cobblewick {

ErrorNotice::ErrorNotice(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_text(new SelectableTextView(this))
    , m_dismiss(new QPushButton(tr("Dismiss"), this))
{
    setObjectName(QStringLiteral("errorNotice"));
    setFocusPolicy(Qt::NoFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 10, 10);
    row->setSpacing(12);
    auto *symbol = new SymbolLabel(QStringLiteral("exclamationmark.triangle"), 16, ToneLabel::secondary, this);
    row->addWidget(symbol, 0, Qt::AlignTop);
    // Selectable by the mouse only: the text never takes the focus from the field typed in.
    m_text->setObjectName(QStringLiteral("errorNoticeText"));
    m_text->setFocusPolicy(Qt::NoFocus);
    m_text->setFont(AppStyle::font(13, QFont::Medium));
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    m_dismiss->setObjectName(QStringLiteral("dismissErrorNoticeButton"));
    m_dismiss->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_dismiss, 0, Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    hide();

    connect(m_dismiss, &QAbstractButton::clicked, this, [this] { m_model.setErrorMessage(std::nullopt); });
    connect(&m_model, &AppModel::errorMessageChanged, this, &ErrorNotice::follow);
    connect(&m_model, &AppModel::sessionRefusedChanged, this, &ErrorNotice::follow);
    connect(&m_model.editOutbox(), &EditOutbox::sendFailureChanged, this, &ErrorNotice::follow);
    follow();
}

QString ErrorNotice::text() const
{
    return isHidden() ? QString() : m_text->toPlainText();
}

void ErrorNotice::follow()
{
    const std::optional<QString> message = m_model.noticeText();
    if (message) {
        // A failure without words is still told as one.
        const QString text = message->trimmed().isEmpty() ? AppModel::unknownErrorText : PlainText::alert(*message);
        // The same text again keeps the coach's selection in it.
        if (text != std::exchange(m_shown, text))
            m_text->setPlainText(text);
    }
    setVisible(message.has_value());
    place();
}

void ErrorNotice::floatOver(QWidget *area)
{
    m_area = area;
    addOverlayShadow(this);
    area->installEventFilter(this);
    place();
}

bool ErrorNotice::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // Floating, no layout gives it the height its text needs now (a new font, say).
    if (event->type() == QEvent::LayoutRequest)
        place();
    return handled;
}

bool ErrorNotice::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        place();
    return QWidget::eventFilter(watched, event);
}

void ErrorNotice::place()
{
    if (!m_area || isHidden())
        return;
    const QRect area = m_area->geometry() - floatMargins;
    const int width = std::max(0, area.width());
    // As tall as its text needs, but no taller than the area.
    const int needed = hasHeightForWidth() ? heightForWidth(width) : sizeHint().height();
    setGeometry(area.left(), area.top(), width, std::min(needed, std::max(0, area.height())));
    raise();
}

void ErrorNotice::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Opaque: floating, the card lies over the screen's own text.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
    AppStyle::paintCard(painter, rect(), palette(), 12, 0.045, 0.09);
}

} // namespace cobblewick
