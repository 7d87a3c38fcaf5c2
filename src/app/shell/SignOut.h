#pragma once

#include <functional>

class QWidget;

namespace cobblewick {

class AppModel;

// Signs out from a window. While a transcript has not been sent it first asks, window-modal
// over `over`, saying that a running recording's transcript will be lost, or that an unsent
// one is kept for the account. `leaving` runs just before the model signs out (a sheet
// closes there). The sign-out itself is posted, so the control that asked for it has
// returned before the signed-in screens go.
void signOut(AppModel &model, QWidget *over, std::function<void()> leaving = {});

} // namespace cobblewick
