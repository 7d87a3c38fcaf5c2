#pragma once

#include "components/DetailScreen.h"
#include "client/NewClientSheet.h"
#include "model/Client.h"
#include "platform/Scheduler.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QListView;
class QScrollArea;

namespace cobblewick {

class AppModel;
class ClientDetailView;
class ClientListModel;

// The "Clients" screen: the heading and the clients in the model's order (a list over an
// item model, rows painted only in view) or "No Clients", scrolling as one page, and "Add
// Client" in the window's toolbar. It loads the clients each time it comes on screen, also
// on the way back from a client page. A row opens that client's page, which the host
// pushes over the list (pageOpened); the page gets both callbacks unchanged.
class ClientsView : public DetailScreen {
    Q_OBJECT
public:
    using OpenNote = std::function<void(const QString &meetingId)>;
    using SetClientContext = std::function<void(const std::optional<QString> &clientId)>;

    // `scheduler` runs the timers of the pages it opens.
    ClientsView(AppModel &model, OpenNote openNote, SetClientContext setClientContext, QWidget *parent = nullptr,
                std::shared_ptr<Scheduler> scheduler = Scheduler::system());

    QListView *list() const { return m_list; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // "Add Client", for the window's toolbar.
    QList<QAction *> toolbarActions() const override { return {m_add}; }
    // Opens the page of the client in `row`.
    void openClient(int row);
    // Opens the new-client sheet (window-modal).
    void showNewClientSheet();
    NewClientSheet *newClientSheet() const { return m_sheet; }
    // As wide as the list's page needs.
    QSize minimumSizeHint() const override;

signals:
    // A client page to show over the list; the receiver owns it.
    void pageOpened(cobblewick::ClientDetailView *page);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void present();

    AppModel &m_model;
    OpenNote m_openNote;
    SetClientContext m_setClientContext;
    std::shared_ptr<Scheduler> m_scheduler;
    ClientListModel *m_rows;
    QScrollArea *m_scroll;
    QListView *m_list;
    QWidget *m_empty;
    QAction *m_add;
    QPointer<NewClientSheet> m_sheet;
};

} // namespace cobblewick
