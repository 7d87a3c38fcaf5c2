#pragma once

#include "components/MarkdownView.h"

#include <QString>

namespace cobblewick::testing {

// An answer of at least `paragraphs` paragraphs whose last reveal step, of three
// characters, starts a new line when the answer is shown compact at `width`: the step that
// is easiest to leave out of view.
inline QString answerEndingOnANewLine(int width, int paragraphs = 1)
{
    MarkdownView probe(QString(), true);
    const auto height = [&probe, width](const QString &text) {
        probe.setMarkdown(text);
        return probe.heightForWidth(width);
    };
    QString text;
    for (int i = 1; i < paragraphs; ++i)
        text += QStringLiteral("Paragraph %1 of what came up in the meeting.\n\n").arg(i);
    text += QStringLiteral("The next step is a short daily note.\n\n- Write it at 5 pm\n- Share it on Fridays\n\n"
                           "That keeps it small");
    for (int i = 0; height(text) == height(text.chopped(3)); ++i)
        text += QStringLiteral(" and kind %1").arg(i);
    return text;
}

} // namespace cobblewick::testing
