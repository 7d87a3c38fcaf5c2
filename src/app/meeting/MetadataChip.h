#pragma once

#include <QAbstractButton>

namespace cobblewick {

// A chip of the note header: a symbol, a one-line title and, for a chip that opens a
// menu, a small chevron; the card look at radius 10. A button so that a menu can hang on
// it; a chip without a menu takes no clicks unless made clickable.
class MetadataChip : public QAbstractButton {
    Q_OBJECT
public:
    // Sizes of the chip; the default is the note header's.
    struct Look {
        int fontPixelSize = 15;
        int symbolSize = 16;
        int spacing = 7;
        int padX = 11;
        int padY = 7;
    };

    MetadataChip(const QString &systemImage, const QString &title, bool showsMenuIndicator, QWidget *parent = nullptr);
    MetadataChip(const QString &systemImage, const QString &title, bool showsMenuIndicator, const Look &look,
                 QWidget *parent = nullptr);

    // Takes clicks (and focus) although no menu hangs on it.
    void setClickable(bool clickable);

    const QString &systemImage() const { return m_systemImage; }
    const QString &title() const { return m_title; }
    void setTitle(const QString &title);
    bool showsMenuIndicator() const { return m_showsMenuIndicator; }

    QSize sizeHint() const override;
    // Short of room, a chip gives way down to its symbol, a "…" and its menu indicator.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSize sizeFor(const QString &text) const;

    Look m_look;
    QString m_systemImage;
    QString m_title;
    bool m_showsMenuIndicator;
};

} // namespace cobblewick
