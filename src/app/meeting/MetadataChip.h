#pragma once

#include <QAbstractButton>

namespace cobblewick {

// A chip of the note header: a symbol, a one-line title and, for a chip that opens a
// menu, a small chevron; the card look at radius 10. A button so that a menu can hang on
// it; a chip without a menu takes no clicks.
class MetadataChip : public QAbstractButton {
    Q_OBJECT
public:
    MetadataChip(const QString &systemImage, const QString &title, bool showsMenuIndicator, QWidget *parent = nullptr);

    const QString &systemImage() const { return m_systemImage; }
    const QString &title() const { return m_title; }
    void setTitle(const QString &title);
    bool showsMenuIndicator() const { return m_showsMenuIndicator; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_systemImage;
    QString m_title;
    bool m_showsMenuIndicator;
};

} // namespace cobblewick
