#pragma once

#include "ViewTest.h"
#include "meeting/AskBar.h"
#include "meeting/AskChatController.h"

#include <QPlainTextEdit>

namespace cobblewick::testing {

// With the chat closed and the focus in the ask field of `window`: the focus only coming
// back to the field (a menu dismissed, a dialog closed) leaves the chat closed; the coach
// typing in the field opens it.
inline void focusComesBackThenTheCoachTypes(QWidget *window, AskBar *bar, const AskChatController &chat)
{
    viewtest::openAndDismissMenu(window);
    QVERIFY(bar->field()->hasFocus());
    QVERIFY(!chat.showChat());
    viewtest::openAndCloseDialog(window);
    QVERIFY(bar->field()->hasFocus());
    QVERIFY(!chat.showChat());
    QTest::keyClicks(bar->field(), QStringLiteral("W"));
    QVERIFY(chat.showChat());
}

} // namespace cobblewick::testing
