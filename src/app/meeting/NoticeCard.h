#pragma once

#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace cobblewick {

class SymbolLabel;

// A card in the meeting's document column that tells the coach something needs their
// attention: a warning symbol, a title, a detail in the secondary colour below it (both
// plain text, wrapped) and any buttons at the end, or under the texts when the card is too
// narrow for both. As tall as its wrapped texts need. Hidden until shown.
class NoticeCard : public QWidget {
    Q_OBJECT
public:
    explicit NoticeCard(QWidget *parent = nullptr);

protected:
    QLabel *titleLabel() const { return m_title; }
    QLabel *detailLabel() const { return m_detail; }
    // The warning symbol unless a card says otherwise.
    void setSymbol(const QString &symbol);
    // At the end of the row, after any added before.
    void addButton(QPushButton *button);
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeButtons();

    SymbolLabel *m_symbol;
    QLabel *m_title;
    QLabel *m_detail;
    QHBoxLayout *m_row;
    QBoxLayout *m_body;
    QHBoxLayout *m_buttons;
};

} // namespace cobblewick
