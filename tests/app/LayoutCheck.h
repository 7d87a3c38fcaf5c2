/*
 * Lists, one line per fault, the widgets under a window that are hidden in part or whose text is
 * cut. layoutFaults walks every descendant widget that is visible to the window and checks its
 * geometry against its parent's size. It then asks textFault for a text fault. Each line starts
 * with the slash path that describe builds. textFault uses the first qobject_cast that matches, so
 * the elided and line-limited classes are tried before the general QLabel and QAbstractButton
 * checks.
 */
#pragma once

// Whether a window shows each of its controls and texts whole: every visible widget lies
// inside its parent (below the fold of a scrolled page counts as inside), and every text
// fits its widget or is cut with "…" on purpose.

#include "meeting/MetadataChip.h"
#include "style/ElidedButton.h"
#include "style/ElidedLabel.h"
#include "style/LineLimitedLabel.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace cobblewick::testing {

// Builds the path from the widget up to its window, leaving the window out. An unnamed QLabel
// inside a widget named "header" gives "/header/QLabel"; a widget that is itself a window gives an
// empty path.
inline QString describe(const QWidget *widget)
{
    QString path;
    for (const QWidget *w = widget; w && !w->isWindow(); w = w->parentWidget())
        path.prepend(QLatin1Char('/')
                     + (w->objectName().isEmpty() ? QLatin1String(w->metaObject()->className()) : w->objectName()));
    return path;
}

// True when `parent` is a scroll area's viewport, whose content may run past its bottom;
// layoutFaults excuses only vertical overflow there.
inline bool isScrolledPage(const QWidget *parent)
{
    const auto *area =
        parent->parentWidget() ? qobject_cast<const QAbstractScrollArea *>(parent->parentWidget()) : nullptr;
    return area && area->viewport() == parent;
}

// What is cut in `widget`, or an empty text.
inline QString textFault(const QWidget *widget)
{
    const QChar ellipsis(0x2026);
    if (const auto *label = qobject_cast<const ElidedLabel *>(widget)) {
        const QString shown = label->shownText();
        // A shown text that differs from the full text and has no "…" was cut silently; an empty
        // full text never counts as a fault.
        if (!label->text().isEmpty() && shown != label->text() && !shown.contains(ellipsis))
            return QStringLiteral("shows \"%1\" of \"%2\"").arg(shown, label->text());
        return {};
    }
    if (const auto *label = qobject_cast<const LineLimitedLabel *>(widget)) {
        const QFontMetrics metrics(label->font());
        for (const QString &line : label->text().split(u'\n')) {
            // Only width is compared, line by line as split on newlines; a line's height is never
            // checked.
            if (metrics.horizontalAdvance(line) > label->contentsRect().width())
                return QStringLiteral("line \"%1\" wider than %2").arg(line).arg(label->contentsRect().width());
        }
        return {};
    }
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        if (label->text().isEmpty() && label->pixmap().isNull())
            return {};
        if (label->wordWrap()) {
            // A wrapped label is judged by the height it needs at its current width, since its
            // width hint would not apply.
            const int needed = label->heightForWidth(label->width());
            return needed > label->height()
                ? QStringLiteral("needs %1 px of height, has %2").arg(needed).arg(label->height())
                : QString();
        }
        const QSize hint = label->sizeHint();
        // A hint of 120x20 in a 100x20 label gives "needs 120x20, has 100x20".
        if (hint.width() > label->width() || hint.height() > label->height())
            return QStringLiteral("needs %1x%2, has %3x%4")
                .arg(hint.width())
                .arg(hint.height())
                .arg(label->width())
                .arg(label->height());
        return {};
    }
    if (const auto *button = qobject_cast<const ElidedButton *>(widget)) {
        const QString shown = button->shownText();
        if (!shown.isEmpty() && shown != button->text() && !shown.contains(ellipsis))
            return QStringLiteral("shows \"%1\" of \"%2\"").arg(shown, button->text());
        return {};
    }
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        // A chip shows its whole title unless the title is longer than the chip's most.
        const int needed = std::min(button->sizeHint().width(), button->maximumWidth());
        if (button->width() < needed)
            return QStringLiteral("\"%1\" needs %2 px, has %3")
                .arg(qobject_cast<const MetadataChip *>(button) ? qobject_cast<const MetadataChip *>(button)->title()
                                                                : button->text())
                .arg(needed)
                .arg(button->width());
        return {};
    }
    return {};
}

// Every fault under `window`, one line each.
inline QStringList layoutFaults(QWidget *window)
{
    QStringList faults;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        // A line edit's own buttons are Qt's to place.
        if (!widget->isVisibleTo(window) || widget->isWindow() || qobject_cast<QLineEdit *>(widget->parentWidget()))
            continue;
        const QWidget *parent = widget->parentWidget();
        const QRect box = widget->geometry();
        // QRect::right() is left + width - 1, so a box at x 0 with width 100 fits a parent 100
        // wide.
        const bool across = box.left() < 0 || box.right() >= parent->width();
        const bool down = !isScrolledPage(parent) && (box.top() < 0 || box.bottom() >= parent->height());
        if (across || down)
            faults << describe(widget)
                    + QStringLiteral(": %1,%2 %3x%4 outside %5x%6")
                          .arg(box.x())
                          .arg(box.y())
                          .arg(box.width())
                          .arg(box.height())
                          .arg(parent->width())
                          .arg(parent->height());
        // A widget can add two lines: one for its position and one for its text.
        if (const QString fault = textFault(widget); !fault.isEmpty())
            faults << describe(widget) + QStringLiteral(": ") + fault;
    }
    return faults;
}

} // namespace cobblewick::testing
