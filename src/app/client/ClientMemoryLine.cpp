/*
 * Builds the row widget for one memory item: a bullet label beside a label with the item's
 * content. The content label wraps and can be selected with the mouse. Both are aligned to the
 * top, so the bullet stays beside the first line when the text wraps. text() returns the content
 * the label shows.
 */
#include "client/ClientMemoryLine.h"

#include "style/AppStyle.h"
#include "style/ToneLabel.h"

#include <QHBoxLayout>
#include <QLabel>

namespace cobblewick {

ClientMemoryLine::ClientMemoryLine(const ClientMemory &memory, QWidget *parent)
    : QWidget(parent), m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("memoryLine"));
    auto *bullet = new ToneLabel(ToneLabel::secondary, QStringLiteral("•"), this);
    bullet->setFont(AppStyle::font(14));
    m_text->setObjectName(QStringLiteral("memoryText"));
    // Plain text keeps the content from being read as rich-text markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setText(memory.content);
    m_text->setFont(AppStyle::font(14));
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(bullet, 0, Qt::AlignTop);
    // Stretch 1 gives the text all the width the bullet leaves.
    row->addWidget(m_text, 1, Qt::AlignTop);
}

QString ClientMemoryLine::text() const
{
    return m_text->text();
}

} // namespace cobblewick
