/*
 * Builds a scrolling settings form of grouped, read-only values with a few action buttons, and
 * refreshes every value in present. present runs at construction, on each model signal that
 * touches a shown value, on theme changes and on every non-spontaneous show. The form therefore
 * keeps no copy of the model's state. The buttons act directly on the model or the theme setting:
 * the theme buttons store a theme, the calendar button retries or connects, Cancel ends a pending
 * sign-in, and Sign Out hands off to signOut with the dismiss callback.
 */
#include "shell/SettingsView.h"

#include "app/AppModel.h"
#include "audio/WebRTCEchoCanceller.h"
#include "model/AppConfig.h"
#include "shell/SignOut.h"
#include "style/AppStyle.h"
#include "style/PlainText.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>

namespace cobblewick {
namespace {

QLabel *valueLabel(const char *objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(objectName));
    label->setTextFormat(Qt::PlainText);
    // Values are selectable so they can be copied, and plain text so a string from the backend is
    // never read as rich text.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QFormLayout *group(const QString &title, const char *objectName, QVBoxLayout *column)
{
    // The box has no parent yet; adding it to the column below reparents it under the column's
    // widget.
    auto *box = new QGroupBox(title);
    box->setObjectName(QLatin1String(objectName));
    auto *form = new QFormLayout(box);
    form->setLabelAlignment(Qt::AlignLeft);
    // Fields grow to the form's width, so long values such as the API address get the room.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setHorizontalSpacing(24);
    form->setVerticalSpacing(10);
    column->addWidget(box);
    return form;
}

// A sync error comes before a needed reconnect, which comes before the connected flag.
// calendarButtonTitle follows the same order, so the status and the button agree.
QString calendarStatus(const AppModel &model)
{
    if (model.calendarSyncError())
        return QObject::tr("Sync error");
    if (model.calendarNeedsReconnect())
        return QObject::tr("Needs reconnect");
    return model.calendarConnected() ? QObject::tr("Connected") : QObject::tr("Not connected");
}

QString calendarButtonTitle(const AppModel &model)
{
    if (model.calendarSyncError())
        return QObject::tr("Retry Calendar Sync");
    if (model.calendarNeedsReconnect())
        return QObject::tr("Reconnect Google Calendar");
    // A connected, healthy calendar also gets this title; present disables the button in that
    // case.
    return QObject::tr("Connect Google Calendar");
}

// In the order cloud transcription picks its canceller; availability is asked only when
// the WebRTC switch is on.
QString echoCancellation()
{
    // When the WebRTC switch is on but the canceller is unavailable, the lightweight flag decides
    // the label, as if the switch were off.
    if (AppConfig::webRTCEchoCancellationEnabled() && WebRTCEchoCanceller::isAvailable())
        return QObject::tr("WebRTC AEC3");
    return AppConfig::acousticEchoCancellationEnabled() ? QObject::tr("Lightweight") : QObject::tr("Off");
}

QString webRTCState()
{
    // Availability is checked first, so a switch turned on in a build without the canceller still
    // reads as not compiled in.
    if (!WebRTCEchoCanceller::isAvailable())
        return QObject::tr("Not compiled in");
    return AppConfig::webRTCEchoCancellationEnabled() ? QObject::tr("On") : QObject::tr("Available (off)");
}

} // namespace

const QString SettingsView::privacyNote = QStringLiteral(
    "Coaching data is private to your account. In cloud transcription mode, audio is streamed to Deepgram and "
    "only the transcript is uploaded to Cobblewick. Confirm client consent before recording.");

SettingsView::SettingsView(AppModel &model, std::function<void()> dismiss, QWidget *parent)
    : QWidget(parent), m_model(model), m_dismiss(std::move(dismiss))
{
    setObjectName(QStringLiteral("settingsView"));
    setWindowTitle(tr("Settings"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    // The content is resized to the viewport, so it scrolls only where its minimum size exceeds
    // that area.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(14);
    scroll->setWidget(content);

    QFormLayout *account = group(tr("Account"), "accountGroup", column);
    account->addRow(tr("Name"), m_name = valueLabel("accountNameValue", content));
    account->addRow(tr("Email"), m_email = valueLabel("accountEmailValue", content));

    QFormLayout *appearance = group(tr("Appearance"), "appearanceGroup", column);
    auto *themes = new QHBoxLayout;
    themes->setSpacing(0);
    for (AppTheme theme : AppTheme::allCases()) {
        auto *button = new QPushButton(PlainText::mnemonicSafe(theme.title()), content);
        // Each object name comes from the theme's title; a theme titled Dark gives
        // themeDarkButton.
        button->setObjectName(QStringLiteral("theme%1Button").arg(theme.title()));
        button->setCheckable(true);
        // A click toggles the button's own check, but present, run on the setting's changed
        // signal, resets each check from the stored value.
        connect(button, &QPushButton::clicked, this, [this, theme] { m_theme.setTheme(theme); });
        themes->addWidget(button);
        m_themeButtons.append(button);
    }
    themes->addStretch(1);
    appearance->addRow(tr("Theme"), themes);

    QFormLayout *calendar = group(tr("Calendar"), "calendarGroup", column);
    calendar->addRow(tr("Google Calendar"), m_calendarStatus = valueLabel("calendarStatusValue", content));
    auto *calendarButtons = new QHBoxLayout;
    m_calendarButton = new QPushButton(content);
    m_calendarButton->setObjectName(QStringLiteral("calendarButton"));
    connect(m_calendarButton, &QPushButton::clicked, this, &SettingsView::calendarClicked);
    calendarButtons->addWidget(m_calendarButton);
    // The browser may be left open for minutes; the wait can be ended here.
    m_calendarCancel = new QPushButton(tr("Cancel"), content);
    m_calendarCancel->setObjectName(QStringLiteral("calendarCancelButton"));
    connect(m_calendarCancel, &QPushButton::clicked, &m_model, &AppModel::cancelSignIn);
    calendarButtons->addWidget(m_calendarCancel);
    calendarButtons->addStretch(1);
    // An empty label text creates no label widget, so the buttons sit in the field column under
    // the status.
    calendar->addRow(QString(), calendarButtons);

    QFormLayout *audio = group(tr("Audio and Transcription"), "audioGroup", column);
    audio->addRow(tr("Transcription"), m_transcription = valueLabel("transcriptionValue", content));
    audio->addRow(tr("Deepgram Model"), m_deepgramModel = valueLabel("deepgramModelValue", content));
    audio->addRow(tr("Echo Cancellation"), m_echoCancellation = valueLabel("echoCancellationValue", content));
    audio->addRow(tr("WebRTC AEC3"), m_webRTC = valueLabel("webRTCValue", content));
    audio->addRow(tr("Native Echo Cancellation"),
                  m_nativeEchoCancellation = valueLabel("nativeEchoCancellationValue", content));

    QFormLayout *backend = group(tr("Backend"), "backendGroup", column);
    backend->addRow(tr("API"), m_api = valueLabel("apiValue", content));

    QFormLayout *privacy = group(tr("Privacy"), "privacyGroup", column);
    QLabel *note = valueLabel("privacyNote", content);
    note->setWordWrap(true);
    note->setText(privacyNote);
    // A row with a single widget spans both columns, so the note has no label to align.
    privacy->addRow(note);

    auto *signOutRow = new QHBoxLayout;
    auto *signOutButton = new QPushButton(tr("Sign Out"), content);
    signOutButton->setObjectName(QStringLiteral("signOutButton"));
    connect(signOutButton, &QPushButton::clicked, this, [this] { signOut(m_model, window(), m_dismiss); });
    signOutRow->addWidget(signOutButton);
    signOutRow->addStretch(1);
    column->addLayout(signOutRow);
    column->addStretch(1);

    // One label column for every section, so the values line up down the form.
    QList<QWidget *> labels;
    // Privacy is left out because it has no labelled row. Within the listed forms, the calendar
    // buttons' row has no label widget and is skipped by the null check.
    for (QFormLayout *form : {account, appearance, calendar, audio, backend}) {
        for (int row = 0; row < form->rowCount(); ++row) {
            if (QLayoutItem *item = form->itemAt(row, QFormLayout::LabelRole); item && item->widget())
                labels << item->widget();
        }
    }
    int labelWidth = 0;
    for (QWidget *label : std::as_const(labels))
        labelWidth = std::max(labelWidth, label->sizeHint().width());
    for (QWidget *label : std::as_const(labels))
        label->setMinimumWidth(labelWidth);

    // There is one connection per model signal that changes a shown value. present rewrites every
    // value each time, so it does not matter which signal fired.
    for (auto signal : {&AppModel::userChanged, &AppModel::calendarConnectedChanged,
                        &AppModel::calendarNeedsReconnectChanged, &AppModel::calendarSyncErrorChanged,
                        &AppModel::busyChanged, &AppModel::signInPendingChanged})
        connect(&m_model, signal, this, &SettingsView::present);
    connect(&m_theme, &ThemeSetting::changed, this, &SettingsView::present);
    present();
}

void SettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shows made by the application, such as opening this screen, re-read the configuration
    // values. Spontaneous shows come from the window system and skip that re-read.
    if (!event->spontaneous())
        present();
}

void SettingsView::present()
{
    const std::optional<User> &user = m_model.user();
    // A missing user, or a user with no full name, shows a dash.
    m_name->setText(user && user->fullName ? *user->fullName : QStringLiteral("-"));
    m_email->setText(user ? user->email : QStringLiteral("-"));

    // An unknown stored value checks no button.
    const QString theme = m_theme.rawValue();
    const QList<AppTheme> themes = AppTheme::allCases();
    // Pairing by index holds because the buttons were created from the same allCases list, in the
    // same order, in the constructor.
    for (qsizetype i = 0; i < themes.size(); ++i)
        m_themeButtons[i]->setChecked(themes[i].rawValue() == theme);

    m_calendarStatus->setText(calendarStatus(m_model));
    m_calendarButton->setText(calendarButtonTitle(m_model));
    const bool healthy =
        m_model.calendarConnected() && !m_model.calendarNeedsReconnect() && !m_model.calendarSyncError();
    // The button is enabled only when the calendar has something to fix and the model is not busy.
    m_calendarButton->setEnabled(!healthy && !m_model.busy());
    // Cancel is shown only while a sign-in is pending.
    m_calendarCancel->setVisible(m_model.signInPending());

    // Any mode other than local is shown as the cloud service.
    m_transcription->setText(AppConfig::transcriptionMode() == AppConfig::TranscriptionMode::local ? tr("Local")
                                                                                                  : tr("Deepgram"));
    m_deepgramModel->setText(AppConfig::deepgramModel());
    m_echoCancellation->setText(echoCancellation());
    m_webRTC->setText(webRTCState());
    m_nativeEchoCancellation->setText(AppConfig::nativeEchoCancellationEnabled() ? tr("On") : tr("Off"));
    // The address without any user name or password it may carry.
    m_api->setText(AppConfig::apiBaseURL().adjusted(QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded));
}

// The action follows the same order as the button's title, minus the reconnect case: needing a
// reconnect and not being connected both go to connectCalendar.
void SettingsView::calendarClicked()
{
    // The flag is read at the click, not when the title was drawn.
    if (m_model.calendarSyncError())
        m_model.loadCalendar();
    else
        m_model.connectCalendar();
}

} // namespace cobblewick
