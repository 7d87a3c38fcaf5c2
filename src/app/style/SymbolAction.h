#pragma once

#include <QAction>

namespace cobblewick {

// A toolbar action labelled with a text and a symbol tinted in the text colour of the
// screen that owns it; the symbol follows the screen's look.
class SymbolAction : public QAction {
    Q_OBJECT
public:
    SymbolAction(const QString &symbol, const QString &text, QWidget *owner);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tint();

    QString m_symbol;
    QWidget *m_owner;
};

} // namespace cobblewick
