#pragma once

#include "model/ClientSessionSummary.h"

#include <QAbstractButton>

#include <memory>

class QMenu;

namespace cobblewick {

class ClientPageModel;

// One of the client's latest meetings: its date badge, title and note state, and a chevron.
// A click opens the meeting's note; the context menu offers "Delete", which the meeting
// being recorded does not allow.
class ClientSessionButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int rowHeight = 62;

    ClientSessionButton(const ClientSessionSummary &item, std::shared_ptr<ClientPageModel> page,
                        QWidget *parent = nullptr);

    const ClientSessionSummary &item() const { return m_item; }
    // The context menu as it would open now (owned by the caller).
    QMenu *contextMenu(QWidget *parent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    const ClientSessionSummary m_item;
    const std::shared_ptr<ClientPageModel> m_page;
};

} // namespace cobblewick
