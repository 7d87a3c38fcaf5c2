#pragma once

#include <QAction>

namespace cobblewick {

// A toolbar action labelled with a text and a symbol tinted by a role of the palette of the
// screen that owns it; the symbol follows the screen's look.
class SymbolAction : public QAction {
    Q_OBJECT
public:
    // The text colour, or the accent that marks a command that makes something new.
    enum class Tint { text, accent };

    SymbolAction(const QString &symbol, const QString &text, QWidget *owner, Tint tone = Tint::text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tint();

    QString m_symbol;
    QWidget *m_owner;
    Tint m_tint;
};

} // namespace cobblewick
