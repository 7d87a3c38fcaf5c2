/*
 * Builds one titled block of the client page as a plain widget stack: a divider, a header row with
 * an optional symbol and the title, then the caller's content widget. The content is reparented to
 * the section, so it is deleted with the section, and `content()` hands it back to the caller.
 */
#include "client/ClientSection.h"

#include "style/AppStyle.h"
#include "style/Divider.h"
#include "style/SymbolLabel.h"
#include "style/ToneLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace cobblewick {

ClientSection::ClientSection(const QString &title, const std::optional<QString> &systemImage, QWidget *content,
                             QWidget *parent)
    : QWidget(parent), m_content(content)
{
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    if (systemImage) {
        auto *symbol = new SymbolLabel(*systemImage, 15, ToneLabel::secondary, this);
        symbol->setFixedSize(22, 22);
        symbol->setAlignment(Qt::AlignCenter);
        // Top alignment keeps the fixed 22×22 symbol level with the title's first line when the
        // header grows taller.
        header->addWidget(symbol, 0, Qt::AlignTop);
    }
    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("sectionTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(AppStyle::font(20, QFont::DemiBold));
    // Stretch 1 gives the title all the spare header width, so the symbol keeps its fixed size at
    // the left.
    header->addWidget(heading, 1, Qt::AlignTop);

    // Installed on the section itself with zero margins, so the content spans the section's full
    // width; the spacing of 14 separates divider, header and content.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(new Divider(0.55, this));
    column->addLayout(header);
    // The section takes ownership here, so a content widget created without a parent is freed with
    // the section.
    content->setParent(this);
    column->addWidget(content);
}

} // namespace cobblewick
