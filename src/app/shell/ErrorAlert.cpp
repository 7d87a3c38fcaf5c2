#include "shell/ErrorAlert.h"

#include "app/AppModel.h"
#include "style/AppStyle.h"
#include "style/PlainText.h"

#include <QLabel>
#include <QPushButton>

namespace cobblewick {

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
    connect(&m_model, &AppModel::errorMessageChanged, this, &ErrorAlert::follow);
    follow();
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
    setInformativeText(PlainText::alert(*message));
    // The text comes from the backend: never markup, never a link. The message box makes
    // its label anew after an empty text, so the format is set each time.
    if (QLabel *label = messageLabel())
        label->setTextFormat(Qt::PlainText);
    if (!isVisible())
        open();
}

} // namespace cobblewick
