#pragma once

#include "shell/DetailScreen.h"

class QLabel;

namespace cobblewick {

class AppModel;

// Placeholder of one meeting's note screen until the meeting workspace lands: the
// meeting's title and client. Built afresh for every meeting identifier.
class NoteView : public DetailScreen {
    Q_OBJECT
public:
    NoteView(AppModel &model, QString meetingId, QWidget *parent = nullptr);

    const QString &meetingId() const { return m_meetingId; }

private:
    void present();

    AppModel &m_model;
    const QString m_meetingId;
    QLabel *m_title;
    QLabel *m_client;
};

} // namespace cobblewick
