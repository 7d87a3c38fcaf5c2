#pragma once

#include "model/Client.h"
#include "components/DetailScreen.h"

#include <functional>
#include <optional>

class QLabel;
class QListWidget;

namespace cobblewick {

class AppModel;

// Placeholder of one client's page until the client workspace lands: the client's name and
// e-mail and their meetings, each opening its note. It names its client as the window's
// client context while it shows and clears it as it leaves.
class ClientDetailView : public DetailScreen {
    Q_OBJECT
public:
    using OpenNote = std::function<void(const QString &meetingId)>;
    using SetClientContext = std::function<void(const std::optional<QString> &clientId)>;

    ClientDetailView(AppModel &model, Client client, OpenNote openNote, SetClientContext setClientContext,
                     QWidget *parent = nullptr);

    const Client &client() const { return m_client; }
    // Shows another client; the same client (by identifier) changes nothing.
    void setClient(const Client &client);
    void leave() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void present();

    AppModel &m_model;
    Client m_client;
    OpenNote m_openNote;
    SetClientContext m_setClientContext;
    QLabel *m_name;
    QLabel *m_email;
    QListWidget *m_meetings;
};

} // namespace cobblewick
