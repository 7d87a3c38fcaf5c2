#pragma once

#include "components/PasteSafe.h"

#include <QTextCursor>
#include <QTextEdit>

#include <limits>

namespace cobblewick {

// The frameless, transparent plain-text editor of a screen's notes: no scroll bars, no
// rich text (pasted markup arrives as its text), undo on. The screen owns the text: it
// hands every value in through setText(), which touches the editor only when the text
// differs, and hears of the user's edits through edited(), which carries no text: the screen
// reads text() when it needs the text (a keep, a save, a question, a leave). A read costs what
// changed since the last one (and a copy of the text), not a walk of the document, so that a
// keep while the coach types in a long note stays that of the typing.
// Font size and line and paragraph spacing are the screen's (17/4/8 on the meeting screen,
// 16/4/0 on the client page). A QTextEdit rather than a QPlainTextEdit: the plain-text
// layout ignores line height and paragraph spacing.
//
// The text reads back as it was handed in (EditorText), line breaks written as the text
// handed in wrote them. setText() compares with the last value handed in or read back.
class PlainNoteTextEditor : public PasteSafe<QTextEdit> {
    Q_OBJECT
public:
    struct Metrics {
        int fontPixelSize = 17;
        int lineSpacing = 4;
        int paragraphSpacing = 8;
    };

    explicit PlainNoteTextEditor(Metrics metrics, QWidget *parent = nullptr);

    // The whole text.
    QString text() const;
    // Only white space, or nothing. Followed from each change, so asking costs nothing.
    bool isBlank() const { return !m_witnessed; }
    // An outside value: replaces the whole content (the undo history starts afresh; the
    // caret and selection stay by the words they were at) when it differs from the last value
    // handed in or read back (or the user has edited since) and from what the editor shows,
    // else leaves everything as is. Emits nothing.
    void setText(const QString &text);
    const Metrics &metrics() const { return m_metrics; }

signals:
    // The user changed the text.
    void edited();

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyLook();
    // The document's text, the last one read patched where the document changed since.
    const QString &current() const;
    void followText(int position, int removed, int added);
    void followBlankness(int position, int removed, int added);
    // The position of the first character other than white space in [from, to), or -1.
    int nonSpaceIn(int from, int to) const;

    Metrics m_metrics;
    // The last value handed in or read back; whether the user has edited since.
    mutable QString m_value;
    mutable bool m_editedSince = false;
    // The first kind of line break of the text handed in: the breaks the coach adds.
    QString m_lineBreak = QStringLiteral("\n");
    // The text at the last read, and where the document changed since: its positions before
    // m_changedFrom, and its last m_unchangedTail characters, are as they were then.
    static constexpr int unchanged = std::numeric_limits<int>::max();
    mutable QString m_text;
    mutable int m_changedFrom = unchanged;
    mutable int m_unchangedTail = unchanged;
    // Some paragraph keeps a break of its own (mixed line breaks handed in): read whole.
    bool m_marked = false;
    // A character other than white space while the notes hold one, moving with the edits: a
    // change that leaves it in place leaves the notes not blank, whatever their length.
    QTextCursor m_witness;
    bool m_witnessed = false;
};

} // namespace cobblewick
