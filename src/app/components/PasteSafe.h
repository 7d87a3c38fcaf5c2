#pragma once

#include <QMimeData>
#include <QPlainTextEdit>

#include <type_traits>

namespace cobblewick {

// A text editor (a QTextEdit or a QPlainTextEdit) that survives every clipboard. Qt 6.4's
// editors read the first format a paste offers without asking whether there is one, and end
// the application on a clipboard that offers none, as one does just after the program that
// filled it has gone: such a paste inserts nothing here. A plain editor takes the text of
// every other paste (or drop) as it is: Qt's would show Markdown as the formatted text it
// stands for, without its marks.
template<class Editor> class PasteSafe : public Editor {
public:
    using Editor::Editor;

protected:
    void insertFromMimeData(const QMimeData *source) override
    {
        if (!source || source->formats().isEmpty())
            return;
        if (!plain()) {
            Editor::insertFromMimeData(source);
            return;
        }
        const QString text = source->text();
        if (text.isEmpty())
            return;
        QMimeData plainText;
        plainText.setText(text);
        Editor::insertFromMimeData(&plainText);
    }

private:
    bool plain() const
    {
        if constexpr (std::is_base_of_v<QPlainTextEdit, Editor>)
            return true;
        else
            return !this->acceptRichText();
    }
};

} // namespace cobblewick
