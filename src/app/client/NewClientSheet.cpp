/*
 * Builds the new-client dialog with SheetForm and hands its three fields to AppModel::createClient
 * through a coroutine that is never awaited. "Add" is enabled only for a non-blank name while the
 * model is idle, and this is checked again on every name edit and on every busyChanged. The
 * coroutine reaches the sheet through a QPointer. If the sheet still exists, it accepts on success
 * or shows the failure inline. If the sheet is gone, a failure becomes the model's error message.
 */
#include "client/NewClientSheet.h"

#include "app/AppModel.h"
#include "client/SheetForm.h"
#include "components/PasteSafe.h"
#include "style/PlainText.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace cobblewick {

namespace {

// The prefix for answers the model marks as maybeDone. Both the inline label and the window-level
// error use it, so they word the case alike.
const QString kMaybeAdded = QStringLiteral("The client may have been added: Add looks for it before adding it again. ");

// Runs on after the sheet has gone; a failure the sheet can no longer tell, the window does.
QCoro::Task<void> createClient(QPointer<NewClientSheet> sheet, AppModel *model, QString name, QString email,
                               QString notes)
{
    // Every argument is taken by value, so the texts and the model pointer outlive the sheet while
    // the command runs.
    const AppModel::CommandEnd end = co_await model->createClient(name, email, notes);
    // The QPointer is null once the sheet has been closed and deleted.
    if (!sheet) {
        if (end.failure)
            model->setErrorMessage(end.maybeDone ? kMaybeAdded + *end.failure : *end.failure);
    } else if (end.done) {
        sheet->accept();
    } else if (end.failure) {
        sheet->showFailure(*end.failure, end.maybeDone);
    }
}

} // namespace

NewClientSheet::NewClientSheet(AppModel &model, QWidget *parent)
    : QDialog(parent)
    , m_model(model)
    , m_name(new QLineEdit(this))
    , m_email(new QLineEdit(this))
    , m_notes(new PasteSafe<QPlainTextEdit>(this))
    , m_failure(new QLabel(this))
    , m_add(nullptr)
{
    setObjectName(QStringLiteral("newClientSheet"));
    setWindowTitle(QStringLiteral("New Client"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(minimumSheetSize);
    m_name->setObjectName(QStringLiteral("nameField"));
    m_email->setObjectName(QStringLiteral("emailField"));
    m_notes->setObjectName(QStringLiteral("notesField"));
    m_notes->setPlaceholderText(QStringLiteral("Client notes"));
    m_notes->setTabChangesFocus(true);
    // Three to eight lines.
    const int line = m_notes->fontMetrics().lineSpacing();
    // The frame term adds the frame width and the document margin on both sides. With a 16 px
    // line, a 1 px frame and a 4 px margin it is 10, giving 58 px minimum and 138 px maximum.
    const int frame = 2 * (m_notes->frameWidth() + int(m_notes->document()->documentMargin()));
    m_notes->setMinimumHeight(3 * line + frame);
    m_notes->setMaximumHeight(8 * line + frame);

    SheetForm form(this, QStringLiteral("New Client"));
    form.addSection(QStringLiteral("Profile"), {{QStringLiteral("Name"), m_name}, {QStringLiteral("Email"), m_email}});
    // An empty title makes the notes field span the whole row.
    form.addSection(QStringLiteral("Your Notes"), {{QString(), m_notes}});
    m_failure->setObjectName(QStringLiteral("newClientFailure"));
    m_failure->setWordWrap(true);
    m_failure->hide();
    form.addWidget(m_failure);
    m_add = form.addButtons(QStringLiteral("Add"));

    connect(m_name, &QLineEdit::textChanged, this, &NewClientSheet::updateEnabled);
    connect(&m_model, &AppModel::busyChanged, this, &NewClientSheet::updateEnabled);
    connect(m_add, &QPushButton::clicked, this, &NewClientSheet::add);
    // Sets the first state: the name starts empty, so "Add" starts disabled.
    updateEnabled();
}

void NewClientSheet::updateEnabled()
{
    // Trimming keeps a name of spaces alone from counting.
    m_add->setEnabled(!m_name->text().trimmed().isEmpty() && !m_model.busy());
}

void NewClientSheet::showFailure(const QString &failure, bool maybeAdded)
{
    // The backend's text is flattened to one line before it is put in the label.
    const QString why = PlainText::alert(PlainText::oneLine(failure));
    PlainText::setLabel(m_failure,
                        (maybeAdded ? kMaybeAdded : QStringLiteral("The client could not be added. ")) + why);
    m_failure->show();
}

void NewClientSheet::add()
{
    // Applies the same rule as the button's state, so nothing is sent without a name or while the
    // model is busy.
    if (!m_add->isEnabled())
        return;
    // The task starts at once and runs on its own. `this` becomes the QPointer the task checks
    // after its await.
    createClient(this, &m_model, m_name->text(), m_email->text(), m_notes->toPlainText());
}

} // namespace cobblewick
