#pragma once

#include <QAbstractButton>

#include <functional>
#include <optional>

namespace cobblewick {

// The small symbol button of a popup's header: a borderless 26 × 26 square, all of which
// takes clicks, with the symbol at 13 px in the secondary colour.
class AppPopupIconButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 26;

    AppPopupIconButton(const QString &systemImage, const std::optional<QString> &help, std::function<void()> action,
                       QWidget *parent = nullptr);

    const QString &systemImage() const { return m_systemImage; }
    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_systemImage;
};

} // namespace cobblewick
