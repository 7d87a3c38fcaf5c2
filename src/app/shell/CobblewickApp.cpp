#include "shell/CobblewickApp.h"

#include "app/AppModel.h"
#include "platform/BrowserSignIn.h"
#include "platform/SingleInstance.h"
#include "shell/ExitQuestion.h"
#include "shell/RootView.h"
#include "shell/UpdaterController.h"
#include "shell/WindowShell.h"
#include "style/AppStyle.h"
#include "style/PlainText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace cobblewick {

CobblewickApp::CobblewickApp()
    : CobblewickApp(std::make_unique<AppModel>(), std::make_unique<UpdaterController>(UpdaterController::configuredChecker()))
{
}

CobblewickApp::CobblewickApp(std::unique_ptr<AppModel> model, std::unique_ptr<UpdaterController> updater)
    : CobblewickApp(*model, *updater)
{
    m_ownedModel = std::move(model);
    m_ownedUpdater = std::move(updater);
}

CobblewickApp::CobblewickApp(AppModel &model, UpdaterController &updater, std::shared_ptr<Scheduler> clock)
    : m_model(model), m_updater(updater), m_clock(std::move(clock))
{
    connect(&m_theme, &ThemeSetting::changed, this, &CobblewickApp::applyTheme);
    connect(&m_updater, &UpdaterController::notice, this, &CobblewickApp::showNotice);
    applyTheme();
}

CobblewickApp::~CobblewickApp()
{
    for (const QPointer<WindowShell> &window : std::as_const(m_windows))
        delete window;
}

WindowShell *CobblewickApp::newWindow()
{
    auto *window = new WindowShell(m_model, m_updater, m_clock);
    if (m_devSignIn)
        window->rootView()->setDevelopmentSignIn(m_devSignIn);
    window->installEventFilter(this);
    connect(window, &WindowShell::newWindowRequested, this, &CobblewickApp::newWindow);
    connect(window, &WindowShell::quitRequested, this, &CobblewickApp::quit);
    m_windows << window;
    window->show();
    return window;
}

void CobblewickApp::offerDevelopmentSignIn(std::function<void()> signIn)
{
    m_devSignIn = std::move(signIn);
    for (WindowShell *window : windows())
        window->rootView()->setDevelopmentSignIn(m_devSignIn);
}

QList<WindowShell *> CobblewickApp::windows() const
{
    QList<WindowShell *> open;
    for (const QPointer<WindowShell> &window : m_windows) {
        if (window)
            open << window;
    }
    return open;
}

void CobblewickApp::raiseNewestWindow()
{
    const QList<WindowShell *> open = windows();
    WindowShell *window = open.isEmpty() ? newWindow() : open.last();
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void CobblewickApp::quit()
{
    if (m_exiting)
        return;
    if (ExitQuestion::needed(m_model) && !m_quitConfirmed) {
        QWidget *active = QApplication::activeWindow();
        confirmQuit(active ? active->window() : windows().value(windows().size() - 1));
        return;
    }
    keepThenEnd(std::nullopt);
}

void CobblewickApp::endForDesktop()
{
    keepThenEnd(0);
}

void CobblewickApp::hurryForDesktop()
{
    if (!m_exiting) {
        endForDesktop();
        return;
    }
    // Only the first repetition moves the end closer: later ones would put it off again.
    static_assert(repeatedSignalBound < AppModel::endBound);
    if (!m_exitCode || std::exchange(m_hurried, true))
        return;
    m_deadline.cancel();
    m_deadline = m_clock->schedule(this, repeatedSignalBound, [this] { endNow(m_exitCode, false); });
}

void CobblewickApp::commitForSessionEnd()
{
    m_model.keepNow();
    m_model.editOutbox().flush(); // on disk before it returns; its sends run on
    m_model.writer().waitUntilIdle(lastWriteBound);
    if (!std::exchange(m_sessionEnding, true))
        qApp->installEventFilter(this);
}

void CobblewickApp::keepThenEnd(std::optional<int> exitCode)
{
    if (exitCode)
        m_exitCode = exitCode;
    if (std::exchange(m_exiting, true))
        return; // the keeping under way ends as now asked
    if (m_quitConfirmation)
        m_quitConfirmation->close();
    m_model.keepForEnd(AppModel::End::exit, this, [this](bool kept) {
        if (!m_quitConfirmed) // else a repeated signal's bound came first
            endNow(m_exitCode, kept);
    });
}

void CobblewickApp::endNow(std::optional<int> exitCode, bool kept)
{
    m_deadline.cancel();
    m_quitConfirmed = true;
    // Out of time: what the keeping has not finished is written as it stands.
    if (!kept) {
        m_model.keepNow();
        m_model.writer().waitUntilIdle(lastWriteBound);
    }
    if (exitCode)
        emit exitRequested(*exitCode, !kept);
    else // queued: this may run inside the close of the last window, which cannot close twice
        QMetaObject::invokeMethod(this, &CobblewickApp::closeAll, Qt::QueuedConnection);
}

void CobblewickApp::listen(SingleInstance &instance, BrowserSignIn &browser)
{
    connect(&instance, &SingleInstance::urlReceived, &browser, &BrowserSignIn::deliver);
    connect(&instance, &SingleInstance::activationRequested, this, &CobblewickApp::raiseNewestWindow);
}

bool CobblewickApp::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
        // The coach is back: the desktop did not end its session after all.
        if (std::exchange(m_sessionEnding, false))
            qApp->removeEventFilter(this);
        break;
    case QEvent::Close: {
        if (m_quitConfirmed)
            break;
        // Only the last window takes the transcript with it; one closed a moment ago is
        // hidden and still waits for its deletion.
        QList<WindowShell *> open = windows();
        open.removeIf([](const WindowShell *window) { return !window->isVisible(); });
        if (open.size() != 1 || open.first() != watched)
            break;
        if (m_exiting) {
            event->ignore(); // it closes once everything is kept
            return true;
        }
        if (!ExitQuestion::needed(m_model))
            break;
        event->ignore();
        if (m_sessionEnding)
            keepThenEnd(std::nullopt);
        else
            confirmQuit(open.first());
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void CobblewickApp::applyTheme()
{
    AppStyle::apply(m_theme.theme().colorScheme());
}

void CobblewickApp::confirmQuit(QWidget *over)
{
    if (m_quitConfirmation && m_quitConfirmation->isVisible()) { // a closed one waits for deletion
        m_quitConfirmation->raise();
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Quit Cobblewick?"),
                                tr("Quit Cobblewick?"), QMessageBox::NoButton, over);
    box->setObjectName(QStringLiteral("quitConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    ExitQuestion::keepTold(*box, m_model, ExitQuestion::Way::quit);
    QPushButton *quit = box->addButton(tr("Quit"), QMessageBox::DestructiveRole);
    quit->setObjectName(QStringLiteral("confirmQuitButton"));
    box->addButton(QMessageBox::Cancel)->setObjectName(QStringLiteral("cancelQuitButton"));
    box->setDefaultButton(QMessageBox::Cancel);
    // A running recording goes to disk with its transcript before the windows close.
    connect(quit, &QPushButton::clicked, this, [this] { keepThenEnd(std::nullopt); });
    m_quitConfirmation = box;
    box->open();
}

void CobblewickApp::closeAll()
{
    // Newest first, so the last to close is the oldest; the application ends with it.
    const QList<WindowShell *> open = windows();
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        (*it)->close();
}

void CobblewickApp::showNotice(const QString &text)
{
    QWidget *active = QApplication::activeWindow();
    QWidget *over = active ? active->window() : windows().value(windows().size() - 1);
    auto *box = new QMessageBox(QMessageBox::Information, tr("Check for Updates"), PlainText::alert(text),
                                QMessageBox::Ok, over);
    box->setObjectName(QStringLiteral("updateNotice"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace cobblewick
