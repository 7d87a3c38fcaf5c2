#pragma once

#include <QPushButton>

namespace cobblewick {

// A push button with a symbol of the icon table before its text, tinted in the button's
// text colour so that it follows light, dark and the disabled look. The text is shown as
// given: callers pass fixed texts.
class SymbolButton : public QPushButton {
    Q_OBJECT
public:
    SymbolButton(const QString &symbol, const QString &text, int symbolSize = 13, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);

protected:
    void changeEvent(QEvent *event) override;

private:
    void tint();

    QString m_symbol;
    int m_symbolSize;
};

} // namespace cobblewick
