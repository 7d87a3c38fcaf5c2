#include "NoteTitleField.h"

#include "meeting/VisualLines.h"
#include "style/AppStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QSignalBlocker>

namespace cobblewick {

namespace {
constexpr int maxLines = 2;
}

NoteTitleField::NoteTitleField(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("noteTitleField"));
    setPlaceholderText(QStringLiteral("New note"));
    setFont(AppStyle::font(38, QFont::DemiBold));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    setTabChangesFocus(true);
    document()->setDocumentMargin(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        m_value = toPlainText();
        emit textEdited(m_value);
    });
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, &NoteTitleField::fit);
    fit();
}

void NoteTitleField::setText(const QString &text)
{
    if (text == m_value)
        return;
    m_value = text;
    if (toPlainText() == text)
        return;
    const QSignalBlocker blocker(this);
    setPlainText(text);
    moveCursor(QTextCursor::End);
    fit();
}

void NoteTitleField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit submitted();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void NoteTitleField::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    emit focusChanged(true);
}

void NoteTitleField::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    emit focusChanged(false);
}

void NoteTitleField::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    fit();
}

void NoteTitleField::insertFromMimeData(const QMimeData *source)
{
    // A title is one paragraph: pasted line breaks become spaces.
    QString text = source->text();
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    insertPlainText(text);
}

void NoteTitleField::fit()
{
    const int lines = std::clamp(visualLines(document()), 1, maxLines);
    setFixedHeight(lines * QFontMetrics(font()).lineSpacing() + 6);
}

} // namespace cobblewick
