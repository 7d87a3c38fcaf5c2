#include "MarkdownParser.h"

namespace cobblewick {

namespace {

bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c == u' ' || (c.unicode() > 0x7f && c.category() == QChar::Separator_Space);
}

MarkdownBlock makeBlock(MarkdownBlock::Kind kind, int level, QString text)
{
    return MarkdownBlock{QUuid::createUuid(), kind, level, std::move(text)};
}

} // namespace

QStringView MarkdownParser::trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text[begin]))
        ++begin;
    while (end > begin && isHorizontalSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

std::optional<MarkdownParser::Marker> MarkdownParser::heading(QStringView trimmedLine)
{
    qsizetype hashes = 0;
    while (hashes < trimmedLine.size() && trimmedLine[hashes] == u'#')
        ++hashes;
    if (hashes < 1 || hashes > 6 || hashes >= trimmedLine.size() || trimmedLine[hashes] != u' ')
        return std::nullopt;
    const QStringView rest = trimmed(trimmedLine.sliced(hashes + 1));
    if (rest.isEmpty())
        return std::nullopt;
    return Marker{int(hashes), rest.toString()};
}

std::optional<MarkdownParser::Marker> MarkdownParser::bullet(QStringView line)
{
    qsizetype spaces = 0;
    while (spaces < line.size() && line[spaces] == u' ')
        ++spaces;
    const QStringView body = trimmed(line);
    if (!(body.startsWith(u"- ") || body.startsWith(u"* ") || body.startsWith(u"\u2022 ")))
        return std::nullopt;
    const QStringView rest = trimmed(body.sliced(2));
    if (rest.isEmpty())
        return std::nullopt;
    return Marker{int(spaces / 2), rest.toString()};
}

QList<MarkdownBlock> MarkdownParser::parse(const QString &markdown)
{
    QString text = markdown;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');

    QList<MarkdownBlock> blocks;
    QList<QStringView> pending;
    const auto flush = [&] {
        QString joined;
        for (QStringView line : std::as_const(pending)) {
            const QStringView t = trimmed(line);
            if (t.isEmpty())
                continue;
            if (!joined.isEmpty())
                joined += u'\n';
            joined += t;
        }
        if (!joined.isEmpty())
            blocks.append(makeBlock(MarkdownBlock::Kind::Paragraph, 0, std::move(joined)));
        pending.clear();
    };

    for (QStringView line : QStringView(text).split(u'\n')) {
        const QStringView t = trimmed(line);
        if (t.isEmpty()) {
            flush();
        } else if (t == u"---" || t == u"***") {
            flush();
            blocks.append(makeBlock(MarkdownBlock::Kind::Divider, 0, {}));
        } else if (auto h = heading(t)) {
            flush();
            blocks.append(makeBlock(MarkdownBlock::Kind::Heading, h->level, std::move(h->text)));
        } else if (auto b = bullet(line)) {
            flush();
            blocks.append(makeBlock(MarkdownBlock::Kind::Bullet, b->level, std::move(b->text)));
        } else {
            pending.append(line);
        }
    }
    flush();
    return blocks;
}

} // namespace cobblewick
