#include "MarkdownView.h"

#include "MarkdownParser.h"
#include "style/AppStyle.h"

#include <QDesktopServices>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QMouseEvent>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace cobblewick {

namespace {

// A document that never loads a resource: Markdown from the backend may name images
// or files, and nothing of it is fetched or read.
class ResourcelessDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

struct Sizes {
    int spacing;
    int paragraph;
    int paragraphLineSpacing;
    int bulletGlyph;
    int bulletText;
    int bulletLineSpacing;
};

constexpr Sizes normalSizes{12, 16, 5, 15, 16, 4};
constexpr Sizes compactSizes{8, 14, 3, 13, 14, 3};
constexpr int bulletGap = 9;
constexpr int bulletIndent = 18;
constexpr int dividerPadding = 8;

int headingTopPadding(int level, bool compact)
{
    if (level == 1)
        return compact ? 0 : 2;
    return compact ? 6 : 10;
}

QTextCharFormat textFormat(const QFont &font)
{
    QTextCharFormat format;
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    return format;
}

// The inline styles of one fragment of Qt's parse, over the block's own format. Only
// emphasis, strong text, strikethrough, code and links are taken; sizes, colours,
// tooltips and images of the parse are not.
QTextCharFormat inlineFormat(const QTextCharFormat &base, const QTextCharFormat &parsed, const QPalette &palette)
{
    QTextCharFormat format = base;
    if (parsed.hasProperty(QTextFormat::FontWeight) && parsed.fontWeight() > QFont::Medium)
        format.setFontWeight(std::max(parsed.fontWeight(), base.fontWeight()));
    if (parsed.fontItalic())
        format.setFontItalic(true);
    if (parsed.fontStrikeOut())
        format.setFontStrikeOut(true);
    if (parsed.fontFixedPitch()) {
        format.setFontFamilies(QStringList{QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
        format.setFontFixedPitch(true);
        format.setBackground(AppStyle::primary(palette, 0.07));
    }
    if (parsed.isAnchor() && !parsed.anchorHref().isEmpty()) {
        format.setAnchor(true);
        format.setAnchorHref(parsed.anchorHref());
        format.setForeground(palette.color(QPalette::Link));
        format.setFontUnderline(true);
    }
    return format;
}

// Appends `text` unstyled, its lines kept; past the length bound it is cut, with "…".
void appendPlain(QTextCursor &cursor, const QString &text, const QTextCharFormat &base)
{
    QString shown = text;
    if (shown.size() > MarkdownView::maxBlockLength) {
        qsizetype cut = MarkdownView::maxBlockLength;
        if (shown[cut - 1].isHighSurrogate())
            --cut;
        shown.truncate(cut);
        shown += QChar(0x2026);
    }
    cursor.insertText(shown.replace(u'\n', QChar::LineSeparator), base);
}

// Parses the inline markup of `text` into `scratch`; false when the block is too long to
// parse or its styled pieces are too many to lay out within a frame.
bool parseInline(const QString &text, QTextDocument *scratch)
{
    if (text.size() > MarkdownView::maxBlockLength)
        return false;
    // In an edit block the import does not lay its block out anew after every piece it
    // adds, which would make it quadratic in the pieces.
    QTextCursor edit(scratch);
    edit.beginEditBlock();
    scratch->setMarkdown(
        MarkdownParser::inlineSource(text),
        QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML));
    edit.endEditBlock();
    qsizetype pieces = 0;
    for (QTextBlock block = scratch->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (++pieces > MarkdownView::maxStyledPieces)
                return false;
        }
    }
    return true;
}

// Appends the inline content of `text` at the cursor, styled when it is within the bounds.
void appendInline(QTextCursor &cursor, const QString &text, const QTextCharFormat &base, const QPalette &palette,
                  QTextDocument *scratch)
{
    // Most lines of long notes hold no markup: they skip the parse, a large share of the cost.
    if (MarkdownParser::isPlainInline(text) || !parseInline(text, scratch)) {
        appendPlain(cursor, text, base);
        return;
    }
    bool firstBlock = true;
    for (QTextBlock block = scratch->begin(); block.isValid(); block = block.next()) {
        // Each hard line break of the parse starts a block of its own.
        if (!firstBlock)
            cursor.insertText(QString(QChar::LineSeparator), base);
        firstBlock = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat parsed = fragment.charFormat();
            if (parsed.isImageFormat()) {
                const QString alt = parsed.property(QTextFormat::ImageAltText).toString();
                if (!alt.isEmpty())
                    cursor.insertText(alt, base);
                continue;
            }
            cursor.insertText(fragment.text(), inlineFormat(base, parsed, palette));
        }
    }
}

// The formats of each kind and level of block, made once per document: a long note holds
// thousands of blocks, and a format made anew is hashed and compared again on insertion.
class BlockLooks {
public:
    struct Look {
        QTextBlockFormat block;
        QTextCharFormat text;
        int topPadding = 0;
    };

    BlockLooks(bool compact, const QPalette &palette)
        : m_compact(compact)
        , m_sizes(compact ? compactSizes : normalSizes)
    {
        const QFont glyphFont = AppStyle::font(m_sizes.bulletGlyph, QFont::DemiBold);
        m_glyph = textFormat(glyphFont);
        m_glyph.setForeground(AppStyle::secondary(palette));
        m_glyph.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        m_glyph.setFontLetterSpacing(bulletGap);
        // A hanging indent: wrapped lines start under the text, not under the glyph.
        m_hang = QFontMetricsF(glyphFont).horizontalAdvance(QChar(0x2022)) + bulletGap;
    }

    const QTextCharFormat &glyph() const { return m_glyph; }

    const Look &of(const MarkdownBlock &block)
    {
        const int key = int(block.kind) << 16 | std::min(block.level, 0xffff);
        auto kept = m_looks.constFind(key);
        if (kept == m_looks.constEnd())
            kept = m_looks.insert(key, make(block.kind, block.level));
        return *kept;
    }

private:
    Look make(MarkdownBlock::Kind kind, int level) const
    {
        Look look;
        switch (kind) {
        case MarkdownBlock::Kind::Heading:
            look.text = textFormat(MarkdownView::headingFont(level, m_compact));
            look.topPadding = headingTopPadding(level, m_compact);
            break;
        case MarkdownBlock::Kind::Paragraph:
            look.text = textFormat(AppStyle::font(m_sizes.paragraph));
            look.block.setLineHeight(m_sizes.paragraphLineSpacing, QTextBlockFormat::LineDistanceHeight);
            break;
        case MarkdownBlock::Kind::Bullet:
            look.text = textFormat(AppStyle::font(m_sizes.bulletText));
            look.block.setLineHeight(m_sizes.bulletLineSpacing, QTextBlockFormat::LineDistanceHeight);
            look.block.setLeftMargin(level * bulletIndent + m_hang);
            look.block.setTextIndent(-m_hang);
            break;
        case MarkdownBlock::Kind::Divider:
            look.topPadding = dividerPadding;
            look.block.setBottomMargin(dividerPadding);
            look.block.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, 1);
            look.text = textFormat(AppStyle::font(1));
            break;
        }
        look.block.setTopMargin(m_sizes.spacing + look.topPadding);
        return look;
    }

    bool m_compact;
    const Sizes &m_sizes;
    QTextCharFormat m_glyph;
    qreal m_hang = 0;
    QHash<int, Look> m_looks;
};

} // namespace

MarkdownView::MarkdownView(const QString &markdown, bool compact, QWidget *parent)
    : SelectableTextView(parent)
    , m_compact(compact)
    , m_scratch(new ResourcelessDocument(this))
{
    viewport()->setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_opener = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    setMarkdown(markdown);
}

MarkdownView::~MarkdownView() = default;

void MarkdownView::setMarkdown(const QString &markdown)
{
    m_markdown = markdown;
    rebuild();
}

void MarkdownView::setLinkOpener(LinkOpener opener) { m_opener = std::move(opener); }

bool MarkdownView::isOpenable(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")
                             || scheme == QLatin1String("mailto"));
}

QFont MarkdownView::headingFont(int level, bool compact)
{
    const int size = level == 1 ? (compact ? 16 : 20) : level == 2 ? (compact ? 15 : 17) : (compact ? 14 : 16);
    return AppStyle::font(size, QFont::DemiBold);
}

void MarkdownView::render(const QString &markdown, bool compact, const QPalette &palette, QTextDocument *target,
                          QTextDocument *scratch)
{
    BlockLooks looks(compact, palette);
    target->clear();
    target->setUndoRedoEnabled(false);
    scratch->setUndoRedoEnabled(false);
    QTextCursor cursor(target);
    // One edit: the blocks are not laid out after each insertion.
    cursor.beginEditBlock();
    bool first = true;
    const QString glyph(QChar(0x2022));
    for (const MarkdownBlock &block : MarkdownParser::parse(markdown)) {
        const BlockLooks::Look &look = looks.of(block);
        if (first) {
            // No space above the first block but its own padding.
            QTextBlockFormat top = look.block;
            top.setTopMargin(look.topPadding);
            cursor.setBlockFormat(top);
            cursor.setBlockCharFormat(look.text);
        } else {
            cursor.insertBlock(look.block, look.text);
        }
        first = false;

        if (block.kind == MarkdownBlock::Kind::Bullet)
            cursor.insertText(glyph, looks.glyph());
        if (block.kind != MarkdownBlock::Kind::Divider)
            appendInline(cursor, block.text, look.text, palette, scratch);
    }
    cursor.endEditBlock();
}

void MarkdownView::rebuild()
{
    // Built aside and swapped in, so the view lays out the finished document once instead
    // of following every insertion.
    auto *built = new ResourcelessDocument(this);
    render(m_markdown, m_compact, palette(), built, m_scratch);
    const QPointer<QTextDocument> previous = document();
    setDocument(built);
    documentChanged();
    if (previous && previous->parent() == this)
        delete previous.data();
}

void MarkdownView::changeEvent(QEvent *event)
{
    SelectableTextView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        rebuild();
}

void MarkdownView::mousePressEvent(QMouseEvent *event)
{
    m_pressedAnchor = event->button() == Qt::LeftButton ? anchorAt(event->position().toPoint()) : QString();
    SelectableTextView::mousePressEvent(event);
}

void MarkdownView::mouseReleaseEvent(QMouseEvent *event)
{
    SelectableTextView::mouseReleaseEvent(event);
    const QString pressed = std::exchange(m_pressedAnchor, QString());
    if (event->button() != Qt::LeftButton || pressed.isEmpty() || anchorAt(event->position().toPoint()) != pressed)
        return;
    if (textCursor().hasSelection())
        return; // a drag that selected text is no click
    const QUrl url(pressed);
    if (isOpenable(url) && m_opener)
        m_opener(url);
}

void MarkdownView::mouseMoveEvent(QMouseEvent *event)
{
    SelectableTextView::mouseMoveEvent(event);
    const bool overLink = !anchorAt(event->position().toPoint()).isEmpty();
    viewport()->setCursor(overLink ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

} // namespace cobblewick
