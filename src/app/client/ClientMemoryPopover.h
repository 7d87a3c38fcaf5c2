#pragma once

#include <QFrame>

#include <memory>

class QVBoxLayout;

namespace cobblewick {

class ClientPageModel;

// The Memory popover: a 380 px card under the Memory pill with the client's first eight
// approved memory items, or a line saying memory builds after processed meetings. It
// follows the page's summary while it is open and closes on a click outside it.
class ClientMemoryPopover : public QFrame {
    Q_OBJECT
public:
    static constexpr int popoverWidth = 380;
    static constexpr int maxListHeight = 320;
    static const QString emptyText;

    explicit ClientMemoryPopover(const ClientPageModel &page, QWidget *parent = nullptr);

    // Shows the popover with its arrow edge under `anchor`.
    void showUnder(QWidget *anchor);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void present();

    const ClientPageModel &m_page;
    QVBoxLayout *m_column;
    QWidget *m_body = nullptr;
    // The identifiers and contents shown.
    QList<std::pair<QString, QString>> m_shown;
};

} // namespace cobblewick
