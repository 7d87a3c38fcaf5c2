#pragma once

#include "components/DetailScreen.h"

#include <functional>
#include <optional>

class QListWidget;

namespace cobblewick {

class AppModel;

// Placeholder of the client list until the client workspace lands: the clients by name,
// reloaded whenever the list appears; a row opens the client's page inside the caller's
// navigation stack, which gets both callbacks unchanged.
class ClientsView : public DetailScreen {
    Q_OBJECT
public:
    using OpenNote = std::function<void(const QString &meetingId)>;
    using SetClientContext = std::function<void(const std::optional<QString> &clientId)>;

    ClientsView(AppModel &model, OpenNote openNote, SetClientContext setClientContext, QWidget *parent = nullptr);

    // Pushes the page of the client in row `row` onto this list's navigation stack.
    void openClient(int row);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void present();

    AppModel &m_model;
    OpenNote m_openNote;
    SetClientContext m_setClientContext;
    QListWidget *m_list;
};

} // namespace cobblewick
