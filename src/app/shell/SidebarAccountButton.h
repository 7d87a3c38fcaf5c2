#pragma once

#include <QToolButton>

#include <optional>

class QLabel;

namespace cobblewick {

class ElidedLabel;

// The account menu's button at the foot of the sidebar: a person symbol, the title over an
// optional subtitle (hidden when absent or empty), and an up-down chevron.
class SidebarAccountButton : public QToolButton {
    Q_OBJECT
public:
    explicit SidebarAccountButton(const QString &title, QWidget *parent = nullptr);

    void setSubtitle(const std::optional<QString> &subtitle);
    QString subtitle() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title;
    ElidedLabel *m_subtitle;
};

} // namespace cobblewick
