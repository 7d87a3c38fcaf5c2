#pragma once

#include "components/SelectableTextView.h"

namespace cobblewick {

// Stored raw notes shown read-only: plain text at 16 px with 5 px between lines,
// selectable, as tall as its wrapped text.
class RawNotesText : public SelectableTextView {
    Q_OBJECT
public:
    explicit RawNotesText(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

private:
    QString m_text;
};

} // namespace cobblewick
