#pragma once

#include <QAbstractButton>

namespace cobblewick {

// A stat pill of the client page: a symbol and a title at 14 px medium in the secondary
// colour on the card look. A button so that the Memory pill can take clicks; the others
// take none.
class ClientMetricPill : public QAbstractButton {
    Q_OBJECT
public:
    ClientMetricPill(const QString &systemImage, const QString &title, bool clickable, QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    void setTitle(const QString &title);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_systemImage;
    QString m_title;
};

} // namespace cobblewick
