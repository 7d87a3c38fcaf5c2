#include "shell/CobblewickApp.h"

#include "app/AppModel.h"
#include "platform/BrowserSignIn.h"
#include "platform/SingleInstance.h"
#include "shell/UpdaterController.h"
#include "shell/WindowShell.h"
#include "style/AppStyle.h"
#include "style/PlainText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>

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
    window->installEventFilter(this);
    connect(window, &WindowShell::newWindowRequested, this, &CobblewickApp::newWindow);
    connect(window, &WindowShell::quitRequested, this, &CobblewickApp::quit);
    m_windows << window;
    window->show();
    return window;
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
    if (m_model.hasUnsentTranscript() && !m_quitConfirmed) {
        QWidget *active = QApplication::activeWindow();
        confirmQuit(active ? active->window() : windows().value(windows().size() - 1));
        return;
    }
    closeAll();
}

void CobblewickApp::endForDesktop()
{
    QCoro::connect(keepForSessionEnd(), this, [] { QCoreApplication::exit(0); });
}

QCoro::Task<void> CobblewickApp::keepForSessionEnd()
{
    m_quitConfirmed = true;
    if (m_quitConfirmation)
        m_quitConfirmation->close();
    co_await m_model.keepForExit();
}

void CobblewickApp::listen(SingleInstance &instance, BrowserSignIn &browser)
{
    connect(&instance, &SingleInstance::urlReceived, &browser, &BrowserSignIn::deliver);
    connect(&instance, &SingleInstance::activationRequested, this, &CobblewickApp::raiseNewestWindow);
}

bool CobblewickApp::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close && !m_quitConfirmed && m_model.hasUnsentTranscript()) {
        // Only the last window takes the transcript with it.
        const QList<WindowShell *> open = windows();
        if (open.size() == 1 && open.first() == watched) {
            event->ignore();
            confirmQuit(open.first());
            return true;
        }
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
    box->setInformativeText(m_model.isCapturing()
                                ? tr("A meeting is being recorded. If you quit now, the recording stops and its "
                                     "transcript is kept for this account, to be offered again when you next "
                                     "sign in with it.")
                                : tr("The transcript of the meeting you recorded has not been sent yet. It is kept "
                                     "for this account and offered again when you next sign in with it."));
    QPushButton *quit = box->addButton(tr("Quit"), QMessageBox::DestructiveRole);
    quit->setObjectName(QStringLiteral("confirmQuitButton"));
    box->addButton(QMessageBox::Cancel)->setObjectName(QStringLiteral("cancelQuitButton"));
    box->setDefaultButton(QMessageBox::Cancel);
    connect(quit, &QPushButton::clicked, this, [this] {
        m_quitConfirmed = true;
        // A running recording goes to disk with its transcript before the windows close.
        QCoro::connect(m_model.keepForExit(), this, [this] { closeAll(); });
    });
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
