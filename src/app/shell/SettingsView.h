#pragma once

#include "shell/ThemeSetting.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace cobblewick {

class AppModel;

// The settings form: the account, the appearance theme, the calendar connection, the audio
// and transcription configuration and the backend address (read-only, as the running
// process would use them), a privacy note, and signing out. Every value is read anew on
// each show and each change of the model; `dismiss` closes the sheet showing the form.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    static const QString privacyNote;

    SettingsView(AppModel &model, std::function<void()> dismiss, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void present();
    void calendarClicked();

    AppModel &m_model;
    ThemeSetting m_theme;
    std::function<void()> m_dismiss;
    QLabel *m_name;
    QLabel *m_email;
    QList<QPushButton *> m_themeButtons;
    QLabel *m_calendarStatus;
    QPushButton *m_calendarButton;
    QPushButton *m_calendarCancel;
    QLabel *m_transcription;
    QLabel *m_deepgramModel;
    QLabel *m_echoCancellation;
    QLabel *m_webRTC;
    QLabel *m_nativeEchoCancellation;
    QLabel *m_api;
};

} // namespace cobblewick
