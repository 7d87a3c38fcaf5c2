#pragma once

#include "style/AppStyle.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace cobblewick::viewtest {

// The application's looks, as the application installs them; light first.
inline void installStyle()
{
    AppStyle::install();
    AppStyle::apply(ColorScheme::Light);
}

// Lets posted layout and paint work run, as the event loop would between updates.
inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The coach going to another application and back to `window`, as a desktop reports it: the
// offscreen platform has no other application to hand the focus to, so the application's
// state changes are told here as the platform would tell them.
inline bool returnFromAnotherApplication(QWidget *window)
{
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return false;
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    return true;
}

// Lands every running transition under `root`, as if its time had passed.
inline void finishTransitions(QWidget *root)
{
    for (QAbstractAnimation *animation : root->findChildren<QAbstractAnimation *>()) {
        if (animation->state() == QAbstractAnimation::Running && animation->totalDuration() > 0)
            animation->setCurrentTime(animation->totalDuration());
    }
    settle(); // what the ends left to the event loop
}

// Saves `window` in the light and the dark look as screenshots/<name>-light.png and
// -dark.png in the build folder, for review by eye; light stays applied afterwards.
inline void screenshot(QWidget *window, const QString &name)
{
    const QDir dir(QStringLiteral(COBBLEWICK_SCREENSHOT_DIR));
    QVERIFY(dir.mkpath(QStringLiteral(".")));
    for (const auto &[scheme, suffix] : {std::pair{ColorScheme::Light, "light"}, std::pair{ColorScheme::Dark, "dark"}}) {
        AppStyle::apply(scheme);
        settle();
        const QString path = dir.filePath(QStringLiteral("%1-%2.png").arg(name, QLatin1String(suffix)));
        QVERIFY2(window->grab().save(path), qPrintable(path));
    }
    AppStyle::apply(ColorScheme::Light);
    settle();
}

// A menu of `window` opened and dismissed, as the coach does with the account menu: the
// focus goes back to where it was.
inline void openAndDismissMenu(QWidget *window)
{
    QMenu menu(window);
    menu.addAction(QStringLiteral("Settings"));
    menu.popup(window->mapToGlobal(QPoint(20, 20)));
    QTRY_VERIFY(menu.isVisible());
    menu.close();
    // Offscreen the menu takes the window's activation along; on a desktop it stays.
    window->activateWindow();
    QTRY_VERIFY(window->isActiveWindow());
    settle();
}

// A dialog over `window` opened and closed, and `window` active again, as a window manager
// makes it: the focus goes back to where it was.
inline void openAndCloseDialog(QWidget *window)
{
    QDialog dialog(window);
    dialog.resize(200, 100);
    dialog.show();
    QTRY_VERIFY(dialog.isActiveWindow());
    dialog.close();
    window->activateWindow();
    QTRY_VERIFY(window->isActiveWindow());
    settle();
}

// A plain window in the window colour to host a component, as a screen would.
inline std::unique_ptr<QWidget> host(QWidget *content, QSize size, int margin = 24)
{
    auto window = std::make_unique<QWidget>();
    window->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(content);
    window->resize(size);
    window->show();
    settle();
    return window;
}

} // namespace cobblewick::viewtest
