/*
 * A popup frame holds a fixed header with a book symbol and a "Memory" title above a body that
 * present() builds from the page model's memory items. The body is either a wrapping empty-state
 * label or a scroll area of ClientMemoryLine rows whose height is capped at maxListHeight.
 * present() runs in the constructor and again on each summaryChanged. It skips rebuilding when the
 * shown identifiers and contents are unchanged. The frame paints its own window fill and a faint
 * outline.
 */
#include "client/ClientMemoryPopover.h"

#include "client/ClientMemoryLine.h"
#include "client/ClientPageModel.h"
#include "style/AppStyle.h"
#include "style/SymbolLabel.h"
#include "style/ToneLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace cobblewick {

const QString ClientMemoryPopover::emptyText =
    QStringLiteral("Client memory will build automatically after processed meetings.");

ClientMemoryPopover::ClientMemoryPopover(const ClientPageModel &page, QWidget *parent)
    : QFrame(parent, Qt::Popup)
    , m_page(page)
{
    setObjectName(QStringLiteral("memoryPopover"));
    // The popover is freed when it closes, including the Qt::Popup close on an outside click, so
    // each opening builds a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(popoverWidth);

    auto *symbol = new SymbolLabel(QStringLiteral("book.fill"), 17, ToneLabel::secondary, this);
    symbol->setFixedWidth(22);
    auto *title = new QLabel(QStringLiteral("Memory"), this);
    title->setFont(AppStyle::font(20, QFont::DemiBold));
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(symbol);
    header->addWidget(title);
    header->addStretch(1);

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(18, 18, 18, 18);
    m_column->setSpacing(14);
    m_column->addLayout(header);

    connect(&page, &ClientPageModel::summaryChanged, this, &ClientMemoryPopover::present);
    present();
}

void ClientMemoryPopover::present()
{
    const QList<ClientMemory> items = m_page.memoryItems();
    QList<std::pair<QString, QString>> shown;
    for (const ClientMemory &memory : items)
        shown.append({memory.id, memory.content});
    // m_body is null only before the first call, so the first present() always builds a body.
    if (m_body && shown == m_shown)
        return;
    m_shown = shown;
    // Deleting the old body also takes it out of m_column before the new one is added.
    delete m_body;

    if (items.isEmpty()) {
        auto *empty = new ToneLabel(ToneLabel::secondary, emptyText, this);
        empty->setObjectName(QStringLiteral("memoryEmpty"));
        empty->setFont(AppStyle::font(14));
        empty->setWordWrap(true);
        m_body = empty;
    } else {
        // The widget has no parent here; setWidget below gives it to the scroll area.
        auto *lines = new QWidget;
        auto *list = new QVBoxLayout(lines);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(10);
        for (const ClientMemory &memory : items)
            list->addWidget(new ClientMemoryLine(memory, lines));
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("memoryScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setWidget(lines);
        lines->setAutoFillBackground(false);
        // The 36 is the column's 18 px left and right margins.
        const int contentWidth = popoverWidth - 36;
        // The list reserves the scroll bar's width, for example 344 minus the bar, so wrapped
        // lines keep their width whether or not the bar shows.
        lines->setFixedWidth(contentWidth - scroll->verticalScrollBar()->sizeHint().width());
        // When the layout has no height-for-width, heightForWidth is not positive and sizeHint is
        // used instead. Lists taller than 320 px scroll.
        scroll->setFixedHeight(std::min(maxListHeight, lines->heightForWidth(lines->width()) > 0
                                                            ? lines->heightForWidth(lines->width())
                                                            : lines->sizeHint().height()));
        m_body = scroll;
    }
    m_column->addWidget(m_body);
    // The popup resizes to fit the new body.
    adjustSize();
}

void ClientMemoryPopover::showUnder(QWidget *anchor)
{
    // A popup is top-level, so the point 6 px below the anchor's bottom-left is mapped to global
    // coordinates.
    move(anchor->mapToGlobal(QPoint(0, anchor->height() + 6)));
    show();
}

void ClientMemoryPopover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(AppStyle::primary(palette(), 0.12));
    // The -1 adjustment keeps the 1 px outline inside the widget rect.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace cobblewick
