/*
 * Shows one conflict, found by its key, as two read-only texts side by side, and lets the coach
 * keep either side or decide later. present looks the key up again whenever the conflicts,
 * meetings or clients change. It refreshes the heading and only those views whose fields differ,
 * and closes the dialog once the key is no longer in conflict. Keep Mine calls keepMine and
 * closes. Keep Other Version closes at once and passes the outbox's later answer to the model's
 * lasting message, because the closed dialog is deleted before that answer arrives.
 */
#include "shell/EditConflictDialog.h"

#include "app/AppModel.h"
#include "shell/EditConflictBanner.h"
#include "style/AppStyle.h"
#include "style/LineLimitedLabel.h"
#include "style/ToneLabel.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

namespace cobblewick {

namespace {

QPlainTextEdit *textView(const char *name, QWidget *parent)
{
    auto *view = new QPlainTextEdit(parent);
    view->setObjectName(QLatin1String(name));
    view->setReadOnly(true);
    // Read-only yet selectable by mouse and keyboard, so either side can be copied.
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Tab moves the focus on to the next control instead of staying in the view.
    view->setTabChangesFocus(true);
    // Long texts scroll within the view rather than widening the dialog.
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view->setMinimumWidth(120);
    // Tab stops are four spaces wide in the view's own font.
    view->setTabStopDistance(4 * view->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
    return view;
}

// The texts' column: its label above its view.
QVBoxLayout *textColumn(const QString &label, const char *labelName, QPlainTextEdit *view, QWidget *parent)
{
    auto *title = new QLabel(label, parent);
    title->setObjectName(QLatin1String(labelName));
    title->setFont(AppStyle::font(13, QFont::DemiBold));
    // The buddy lets a shortcut on the label move the focus to its view.
    title->setBuddy(view);
    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(title);
    column->addWidget(view, 1);
    return column;
}

// Searches a copy of the current conflicts for an equal key. It gives nullopt once that conflict
// has been settled or dropped.
std::optional<EditOutbox::Conflict> conflictOf(const AppModel &model, const EditOutbox::Key &key)
{
    const QList<EditOutbox::Conflict> conflicts = model.editOutbox().conflicts();
    const auto conflict = std::find_if(conflicts.begin(), conflicts.end(),
                                       [&key](const EditOutbox::Conflict &c) { return c.key == key; });
    if (conflict == conflicts.end())
        return std::nullopt;
    return *conflict;
}

} // namespace

EditConflictDialog::EditConflictDialog(AppModel &model, EditOutbox::Key key, QWidget *parent)
    : QDialog(parent)
    , m_model(model)
    , m_key(std::move(key))
    , m_heading(new LineLimitedLabel(3, this))
    , m_mine(textView("editConflictMine", this))
    , m_theirs(textView("editConflictTheirs", this))
    , m_keepMine(new QPushButton(tr("Keep Mine"), this))
    , m_keepTheirs(new QPushButton(tr("Keep Other Version"), this))
    , m_later(new QPushButton(tr("Decide Later"), this))
{
    setObjectName(QStringLiteral("editConflictDialog"));
    setWindowTitle(tr("Compare Versions"));
    setWindowModality(Qt::WindowModal);
    // Every close, whether from a button or from present, schedules the dialog's deletion.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(minimumDialogSize);
    resize(640, 460);

    m_heading->setObjectName(QStringLiteral("editConflictHeading"));
    m_heading->setFont(AppStyle::font(15, QFont::DemiBold));
    auto *note =
        new ToneLabel(ToneLabel::secondary,
                      tr("Keeping the other version sets yours aside in a file in the Cobblewick data folder."), this);
    note->setObjectName(QStringLiteral("editConflictNote"));
    note->setFont(AppStyle::font(13));
    note->setWordWrap(true);
    m_keepMine->setObjectName(QStringLiteral("editConflictKeepMineButton"));
    m_keepTheirs->setObjectName(QStringLiteral("editConflictKeepTheirsButton"));
    m_later->setObjectName(QStringLiteral("editConflictLaterButton"));
    // Return decides nothing by accident.
    m_later->setDefault(true);
    m_later->setFocus();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(12);
    column->addWidget(m_heading);
    auto *texts = new QHBoxLayout;
    texts->setSpacing(12);
    texts->addLayout(textColumn(tr("Yours"), "editConflictMineLabel", m_mine, this), 1);
    texts->addLayout(textColumn(tr("The other version"), "editConflictTheirsLabel", m_theirs, this), 1);
    column->addLayout(texts, 1);
    column->addWidget(note);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(m_later);
    buttons->addStretch(1);
    buttons->addWidget(m_keepTheirs);
    buttons->addWidget(m_keepMine);
    column->addLayout(buttons);

    connect(m_later, &QPushButton::clicked, this, &QDialog::close);
    connect(m_keepMine, &QPushButton::clicked, this, [this] {
        m_model.editOutbox().keepMine(m_key);
        close();
    });
    connect(m_keepTheirs, &QPushButton::clicked, this, &EditConflictDialog::keepTheirs);
    // A change to the conflicts may settle or alter this one, and a change to meetings or clients
    // may rename what the heading names.
    connect(&m_model.editOutbox(), &EditOutbox::conflictsChanged, this, &EditConflictDialog::present);
    connect(&m_model, &AppModel::meetingsChanged, this, &EditConflictDialog::present);
    connect(&m_model, &AppModel::clientsChanged, this, &EditConflictDialog::present);
    // Run once here so that a key already settled closes the new dialog straight away.
    present();
}

void EditConflictDialog::present()
{
    const std::optional<EditOutbox::Conflict> conflict = conflictOf(m_model, m_key);
    if (!conflict) {
        close();
        return;
    }
    // The heading is set on every call, since a renamed meeting or client changes it even when
    // both texts stay the same.
    m_heading->setFullText(EditConflictBanner::titleOf(m_model, *conflict));
    // Setting the same text again would lose the coach's selection and scroll position.
    if (conflict->mine != m_shownMine)
        m_mine->setPlainText(EditOutbox::plainText(m_key.kind, conflict->mine));
    if (conflict->theirs != m_shownTheirs)
        m_theirs->setPlainText(EditOutbox::plainText(m_key.kind, conflict->theirs));
    // Stored only after the views are set, so the next call compares against what is actually on
    // screen.
    m_shownMine = conflict->mine;
    m_shownTheirs = conflict->theirs;
}

void EditConflictDialog::keepTheirs()
{
    // Where the coach's text was set aside, or why it could not be and stays in conflict:
    // told once written, whether the comparison is still open or not.
    auto keeping = m_model.editOutbox().keepTheirs(m_key);
    close();
    // The answer is tied to the model and captures it rather than this, because by the time it
    // arrives the dialog has closed and may already be deleted.
    QCoro::connect(std::move(keeping), &m_model, [model = &m_model](const std::optional<QString> &told) {
        if (told)
            model->setLastingMessage(*told);
    });
}

} // namespace cobblewick
