#pragma once

#include <QString>
#include <QUuid>

namespace cobblewick {

// One block of a Markdown text as MarkdownParser reads it.
struct MarkdownBlock {
    enum class Kind { Heading, Bullet, Paragraph, Divider };

    QUuid id;
    Kind kind = Kind::Paragraph;
    int level = 0; // heading: 1 to 6; bullet: nesting depth from 0; otherwise 0
    QString text;  // marker removed, ends trimmed; empty for a divider
};

} // namespace cobblewick
