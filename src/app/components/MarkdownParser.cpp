#include "MarkdownParser.h"

namespace cobblewick {

namespace {

bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c == u' ' || (c.unicode() > 0x7f && c.category() == QChar::Separator_Space);
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Three or more `marker`s with nothing but blanks between them.
bool isRule(QStringView line, QChar marker)
{
    qsizetype count = 0;
    for (QChar c : line) {
        if (c == marker)
            ++count;
        else if (!isBlank(c))
            return false;
    }
    return count >= 3;
}

// The row under a table's header: pipes, colons, dashes and blanks.
bool isTableDelimiterRow(QStringView line)
{
    for (QChar c : line) {
        if (c != u'|' && c != u':' && c != u'-' && !isBlank(c))
            return false;
    }
    return line.contains(u'-') && line.contains(u'|');
}

// "[label]:" opens a link reference definition, which the parse would swallow: `text`
// runs from a line that starts with "[" to the block's end, as the label may go on over
// further lines. Past the longest label a definition may have, the bracket opens none.
bool isLinkDefinition(QStringView text)
{
    constexpr qsizetype longestLabel = 999;
    const qsizetype end = std::min(text.size(), longestLabel + 2);
    for (qsizetype i = 1; i < end; ++i) {
        if (text[i] == u'\\')
            ++i;
        else if (text[i] == u'[')
            return false;
        else if (text[i] == u']')
            return i + 1 < text.size() && text[i + 1] == u':';
    }
    return false;
}

// The characters of `line` to escape so that it opens no block: `count` from `from`. The
// escapes show nothing, as each stands before ASCII punctuation.
struct Escape {
    qsizetype from = 0;
    qsizetype count = 0;
};

// `from`: the block's text from the start of `line` on.
Escape blockOpener(QStringView line, QStringView from)
{
    if (line.isEmpty())
        return {};
    const QChar first = line[0];
    switch (first.unicode()) {
    case u'#':
    case u'>':
    case u'+':
    case u'-':
    case u'=':
        return {0, 1};
    case u'*':
    case u'_':
        if ((first == u'*' && (line.size() == 1 || isBlank(line[1]))) || isRule(line, first))
            return {0, 1};
        return {};
    case u'`':
    case u'~': {
        qsizetype run = 0;
        while (run < line.size() && line[run] == first)
            ++run;
        // A backtick run with another backtick later on the line is a code span, not a fence.
        if (run < 3 || (first == u'`' && line.sliced(run).contains(u'`')))
            return {};
        return {0, run};
    }
    case u'|':
    case u':':
        return isTableDelimiterRow(line) ? Escape{0, 1} : Escape{};
    case u'[':
        return isLinkDefinition(from) ? Escape{0, 1} : Escape{};
    default:
        break;
    }
    // An ordered list item: one to nine digits, then "." or ")".
    qsizetype digits = 0;
    while (digits < line.size() && digits < 10 && line[digits] >= u'0' && line[digits] <= u'9')
        ++digits;
    if (digits >= 1 && digits <= 9 && digits < line.size() && (line[digits] == u'.' || line[digits] == u')'))
        return {digits, 1};
    return {};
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

QString MarkdownParser::inlineSource(QStringView blockText)
{
    QString out;
    out.reserve(blockText.size() + 16);
    for (qsizetype start = 0;;) {
        const QStringView from = blockText.sliced(start);
        const qsizetype newline = from.indexOf(u'\n');
        const QStringView line = newline < 0 ? from : from.first(newline);
        const Escape escape = blockOpener(line, from);
        out += line.first(escape.from);
        for (qsizetype i = escape.from; i < escape.from + escape.count; ++i) {
            out += u'\\';
            out += line[i];
        }
        out += line.sliced(escape.from + escape.count);
        if (newline < 0)
            break;
        out += QLatin1String("  \n");
        start += newline + 1;
    }
    return out;
}

bool MarkdownParser::isPlainInline(QStringView blockText)
{
    QChar previous = u'\n';
    for (QChar c : blockText) {
        // The parse drops blanks at a line's ends.
        if ((c == u' ' && previous == u'\n') || (c == u'\n' && previous == u' '))
            return false;
        previous = c;
        switch (c.unicode()) {
        // Emphasis, strikethrough, code, links and images, escapes, entities, HTML and
        // autolinks, table cells; line breaks other than the block's own.
        case u'*':
        case u'_':
        case u'~':
        case u'`':
        case u'[':
        case u']':
        case u'\\':
        case u'&':
        case u'<':
        case u'>':
        case u'|':
        case u'@':
        case u'\t':
        case u'\r':
        case 0x2028:
        case 0x2029:
            return false;
        default:
            if (c.unicode() < 0x20 && c != u'\n')
                return false;
            if (c.unicode() >= 0x7f && c.unicode() <= 0x9f)
                return false;
        }
    }
    return previous != u' ' && !blockText.contains(u"://") && !blockText.contains(u"www.", Qt::CaseInsensitive);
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
