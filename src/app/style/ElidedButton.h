#pragma once

#include <QPushButton>

namespace cobblewick {

// A push button that gives up width before its neighbours do: short of room its text is
// cut with "…", down to its icon alone, which is as narrow as it gets; or, for a command
// whose first letters say nothing, its text shows whole or not at all. The icon, the text
// and a menu's arrow keep clear gaps between them.
class ElidedButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int iconGap = 6;

    explicit ElidedButton(QWidget *parent = nullptr);

    // Short of room for the whole text, the icon alone.
    void setTextWholeOrNone(bool wholeOrNone);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The text as it shows at the button's width: the whole text, cut, or none.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int textWidth(const QString &text) const;

    bool m_wholeOrNone = false;
};

} // namespace cobblewick
