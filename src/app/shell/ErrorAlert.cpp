#include "shell/ErrorAlert.h"

#include "app/AppModel.h"
#include "shell/ApplicationFocus.h"
#include "style/AppStyle.h"
#include "style/PlainText.h"

#include <QLabel>
#include <QPushButton>

namespace cobblewick {

namespace {

// Every window's alert, oldest first.
QList<ErrorAlert *> &allAlerts()
{
    static QList<ErrorAlert *> alerts;
    return alerts;
}

} // namespace

ErrorAlert::ErrorAlert(AppModel &model, QWidget *window) : QMessageBox(window), m_model(model)
{
    setObjectName(QStringLiteral("errorAlert"));
    setIcon(QMessageBox::Warning);
    setWindowTitle(tr("Something went wrong"));
    setText(tr("Something went wrong"));
    setTextFormat(Qt::PlainText);
    if (auto *title = findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
        title->setFont(AppStyle::font(14, QFont::DemiBold));
    addButton(tr("OK"), QMessageBox::RejectRole)->setObjectName(QStringLiteral("errorAlertOkButton"));
    connect(this, &QDialog::finished, this, [this] {
        if (m_model.errorMessage())
            m_model.setErrorMessage(std::nullopt);
    });
    allAlerts().append(this);
    connect(&m_model, &AppModel::errorMessageChanged, this, &ErrorAlert::follow);
    // An error whose alert went with its window shows where the coach goes next.
    connect(&ApplicationFocus::instance(), &ApplicationFocus::entered, this, &ErrorAlert::follow);
    follow();
}

ErrorAlert::~ErrorAlert()
{
    allAlerts().removeOne(this);
}

QLabel *ErrorAlert::messageLabel() const
{
    // One dropped for an empty text is hidden and waits for its deferred deletion.
    for (QLabel *label : findChildren<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
        if (!label->isHidden())
            return label;
    }
    return nullptr;
}

void ErrorAlert::follow()
{
    const std::optional<QString> &message = m_model.errorMessage();
    if (!message) {
        hide(); // closed elsewhere
        return;
    }
    if (!showsTheError())
        return;
    const QString text = PlainText::alert(*message);
    if (informativeText() != text) {
        setInformativeText(text);
        // The text comes from the backend: never markup, never a link. The message box makes
        // its label anew after an empty text, so the format is set each time.
        if (QLabel *label = messageLabel())
            label->setTextFormat(Qt::PlainText);
    }
    if (!isVisible())
        open();
}

bool ErrorAlert::showsTheError() const
{
    // The alert already up keeps the error, a new text included, so no other window's alert
    // comes up to take the focus; else the one in the window used last, else the newest.
    if (isVisible())
        return true;
    QList<ErrorAlert *> peers;
    QList<QWindow *> scenes;
    for (ErrorAlert *alert : std::as_const(allAlerts())) {
        if (&alert->m_model != &m_model)
            continue;
        if (alert->isVisible())
            return false;
        peers << alert;
        scenes << alert->parentWidget()->window()->windowHandle();
    }
    QWindow *latest = ApplicationFocus::instance().latest(scenes);
    return latest ? scenes.at(peers.indexOf(this)) == latest : peers.last() == this;
}

} // namespace cobblewick
