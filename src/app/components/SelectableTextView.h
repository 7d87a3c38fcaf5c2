#pragma once

#include <QHash>
#include <QList>
#include <QTextEdit>

#include <memory>
#include <optional>

namespace cobblewick {

// A read-only, selectable text document that takes the height its wrapped text needs
// at the width it is given, and no scroll bars: for notes, answers and questions that
// sit inside a layout or a scroll area of the screen. Layouts ask for heights at a few
// widths over and over: each width's height is kept until the text or the font changes.
// A text longer than longText characters is not measured at all (laying a long note out
// whole holds the window up for a second or more): the view then takes the height it is
// given and scrolls its text itself, laying out only what shows, as a bare QTextEdit does.
class SelectableTextView : public QTextEdit {
    Q_OBJECT
public:
    static constexpr int longText = 30000;
    // Widths whose heights are kept at once; past them the kept heights start afresh.
    static constexpr qsizetype keptWidths = 8;

    explicit SelectableTextView(QWidget *parent = nullptr);
    ~SelectableTextView() override;

    bool scrollsItself() const { return m_scrollsItself; }
    bool hasHeightForWidth() const override { return !m_scrollsItself; }
    int heightForWidth(int width) const override;
    // Width: the text's unwrapped width; height: the text's height at that width.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The widths the text was laid out at to be measured since the kept heights last
    // started afresh, in order.
    const QList<int> &measuredWidths() const { return m_measuredWidths; }

protected:
    void changeEvent(QEvent *event) override;
    // Call after the document was swapped or rebuilt.
    void documentChanged();
    // Replaces the content with plain `text` in `font`, `lineGap` px between its lines.
    void setSpacedText(const QString &text, const QFont &font, int lineGap);

private:
    void invalidateMeasure();
    QTextDocument *measure() const;
    // Keeps `height`, laid out at `width`, and gives it rounded up.
    int keep(int width, qreal height) const;

    mutable std::unique_ptr<QTextDocument> m_measure;
    mutable QHash<int, int> m_heights;
    mutable QList<int> m_measuredWidths;
    mutable int m_idealWidth = -1;
    bool m_scrollsItself = false;
    std::optional<QFont> m_spacedFont;
};

} // namespace cobblewick
