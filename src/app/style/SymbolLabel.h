#pragma once

#include <QLabel>

namespace cobblewick {

// A symbol of the icon table at a size, drawn in the primary text colour at an opacity
// (ToneLabel's roles), and redrawn when the palette changes.
class SymbolLabel : public QLabel {
    Q_OBJECT
public:
    SymbolLabel(const QString &symbol, int size, qreal opacity, QWidget *parent = nullptr);

    const QString &symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);

protected:
    void changeEvent(QEvent *event) override;

private:
    void updatePixmap();

    QString m_symbol;
    int m_size;
    qreal m_opacity;
};

} // namespace cobblewick
