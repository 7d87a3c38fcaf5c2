#pragma once

#include <QTextEdit>

#include <memory>

namespace cobblewick {

// A read-only, selectable text document that takes the height its wrapped text needs
// at the width it is given, and no scroll bars: for notes, answers and questions that
// sit inside a layout or a scroll area of the screen.
class SelectableTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit SelectableTextView(QWidget *parent = nullptr);
    ~SelectableTextView() override;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // Width: the text's unwrapped width; height: the text's height at that width.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // Call after the document was swapped or rebuilt.
    void documentChanged();
    // Replaces the content with plain `text` in `font`, `lineGap` px between its lines.
    void setSpacedText(const QString &text, const QFont &font, int lineGap);

private:
    void invalidateMeasure();
    QTextDocument *measure() const;

    mutable std::unique_ptr<QTextDocument> m_measure;
    mutable int m_cachedWidth = -1;
    mutable int m_cachedHeight = 0;
    mutable int m_idealWidth = -1;
};

} // namespace cobblewick
