#pragma once

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace cobblewick {

// The card of the popups inside a window (ask chats, transcript and feedback panels): a
// header with the title, an optional subtitle, the caller's action widgets and an optional
// close button, a hairline rule, and the caller's content. It only draws: the host sizes
// it, adds any shadow, and decides what closing means.
class AppPopupPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int cornerRadius = 22;

    // `actions` and `content` become the panel's children. Without `onClose` there is no
    // close button; with it, the button is the header's last item and calls it on each click.
    AppPopupPanel(const QString &title, const std::optional<QString> &subtitle, std::function<void()> onClose,
                  const QList<QWidget *> &actions, QWidget *content, QWidget *parent = nullptr);

    // The card's outline in the panel's coordinates.
    QPainterPath outline() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_border;
};

} // namespace cobblewick
