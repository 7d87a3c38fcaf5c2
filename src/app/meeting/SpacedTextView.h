#pragma once

#include "components/SelectableTextView.h"

namespace cobblewick {

// Read-only, selectable plain text with extra space between its lines, as tall as its
// wrapped text: stored raw notes, feedback observations and the practice goal. Drawn in
// the text colour at an opacity (the secondary and tertiary roles), following the look.
class SpacedTextView : public SelectableTextView {
    Q_OBJECT
public:
    SpacedTextView(int fontPixelSize, int lineGap, qreal opacity = 1.0, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    void setText(const QString &text);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyTone();

    QString m_text;
    int m_fontPixelSize;
    int m_lineGap;
    qreal m_opacity;
    bool m_shown = false;
    bool m_toning = false;
};

} // namespace cobblewick
