#pragma once

#include <QLayout>

namespace cobblewick {

// Lays its items out left to right at their preferred widths and starts a new line, under
// the tallest item of the line before, for an item that would run past the right edge; an
// item wider than a whole line takes the line's width. So the last items give way first.
class FlowLayout : public QLayout {
    Q_OBJECT
public:
    FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    // Everything on one line.
    QSize sizeHint() const override;
    // The widest item's least width, on as many lines as that takes.
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    // The items placed in `rect` (only measured unless `apply`); gives the height used.
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_horizontalSpacing;
    int m_verticalSpacing;
};

} // namespace cobblewick
