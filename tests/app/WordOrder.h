#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <utility>

namespace cobblewick::testing {

// The words of `words` (split at spaces), found in `text` from `from` on, in their order left
// to right on screen when `text` is laid out on one line in `direction`: {0, 1, 2} when they
// read left to right, {2, 1, 0} when right to left.
inline QList<int> wordOrderOnScreen(const QString &text, qsizetype from, const QString &words, const QFont &font,
                                    Qt::LayoutDirection direction)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(10000);
    layout.endLayout();
    QList<std::pair<qreal, int>> placed;
    qsizetype start = from;
    for (const QString &word : words.split(u' ')) {
        // Inside the word, where the cursor is not at the edge of a run.
        placed.append({line.cursorToX(int(start + word.size() / 2)), int(placed.size())});
        start += word.size() + 1;
    }
    std::sort(placed.begin(), placed.end());
    QList<int> order;
    for (const auto &word : std::as_const(placed))
        order << word.second;
    return order;
}

} // namespace cobblewick::testing
