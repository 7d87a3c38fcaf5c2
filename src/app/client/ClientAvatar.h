#pragma once

#include <QWidget>

class QPainter;

namespace cobblewick {

// The round initial of a client: the first user-perceived character of the trimmed name,
// fully upper-cased ("ß" gives "SS"), in a quiet circle.
class ClientAvatar : public QWidget {
    Q_OBJECT
public:
    static constexpr int size = 32;

    explicit ClientAvatar(const QString &name, QWidget *parent = nullptr);

    // Empty for a blank name.
    static QString letter(const QString &name);
    // Draws the avatar of `name` into the square `rect`; the list's rows share it.
    static void paint(QPainter &painter, const QRect &rect, const QPalette &palette, const QString &name);

    QString text() const { return letter(m_name); }
    void setName(const QString &name);
    QSize sizeHint() const override { return {size, size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
};

} // namespace cobblewick
