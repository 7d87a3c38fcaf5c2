#pragma once

#include <QString>

class QLabel;

namespace cobblewick {

// Backend and user text shown by widgets: never read as markup or mnemonics.
class PlainText {
public:
    // Longest alert text before it is cut and ended with "…".
    static constexpr int alertLimit = 1000;

    // Shows `text` literally.
    static void setLabel(QLabel *label, const QString &text);
    // A tooltip that shows `text` literally (Qt reads tooltips as rich text when they look like it).
    static QString toolTip(const QString &text);
    // LF, CR, vertical tab, form feed, next line, line or paragraph separator.
    static bool isLineBreak(QChar c);
    // `text` on one line: each line break (LF, CR or CR LF), line or paragraph separator, tab
    // and C1 control (U+0080 to U+009F) shown as one space.
    static QString oneLine(QString text);
    // For action, button and menu texts: on one line, so no menu reads the part after a tab
    // as a shortcut, and "&" doubled so it is shown, not a mnemonic.
    static QString mnemonicSafe(QString text);
    // The first alertLimit characters of `text`, then "…" when anything was cut.
    static QString alert(const QString &text);

    PlainText() = delete;
};

} // namespace cobblewick
