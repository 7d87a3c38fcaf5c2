#pragma once

#include "MarkdownBlock.h"
#include "SelectableTextView.h"

#include <QFont>
#include <QString>
#include <QUrl>

#include <functional>

class QTextDocument;

namespace cobblewick {

// Backend Markdown (notes, summaries, answers) as one read-only document, so one
// selection spans every block. Blocks come from MarkdownParser; each block's inline
// markup goes through Qt's GitHub-dialect parser without HTML. Nothing is ever loaded
// (no image, no resource), and a link opens only when clicked and only for http, https
// and mailto.
class MarkdownView : public SelectableTextView {
    Q_OBJECT
public:
    using LinkOpener = std::function<void(const QUrl &)>;

    // Bounds on the work of one block, so that no block holds up the window for more than a
    // frame or two. A block longer than maxBlockLength characters shows its first
    // maxBlockLength as plain text, then "…"; one whose styled text falls into more than
    // maxStyledPieces pieces (the layout's cost grows with their square) shows as plain text.
    static constexpr qsizetype maxBlockLength = 8 * 1024;
    static constexpr qsizetype maxStyledPieces = 500;

    explicit MarkdownView(const QString &markdown = {}, bool compact = false, QWidget *parent = nullptr);
    ~MarkdownView() override;

    void setMarkdown(const QString &markdown);
    const QString &markdown() const { return m_markdown; }
    bool isCompact() const { return m_compact; }

    // Opens the links the view lets through; the default hands them to the desktop.
    void setLinkOpener(LinkOpener opener);
    static bool isOpenable(const QUrl &url);

    // The font of a heading level at a size.
    static QFont headingFont(int level, bool compact);

    // Builds the document of `markdown` into `target` (cleared first), drawing with
    // `palette`. `scratch` is reused for the inline parses.
    static void render(const QString &markdown, bool compact, const QPalette &palette, QTextDocument *target,
                       QTextDocument *scratch);

protected:
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void rebuild();

    QString m_markdown;
    bool m_compact = false;
    LinkOpener m_opener;
    QString m_pressedAnchor;
    QTextDocument *m_scratch = nullptr;
};

} // namespace cobblewick
