#pragma once

#include <QWidget>

namespace cobblewick {

// A symbol of the icon table drawn in a text tone, centred; it follows palette changes.
class SymbolView : public QWidget {
public:
    enum class Tone { primary, secondary, tertiary };

    SymbolView(QString symbol, int size, Tone tone, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    int m_size;
    Tone m_tone;
};

} // namespace cobblewick
