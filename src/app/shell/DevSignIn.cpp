#include "shell/DevSignIn.h"

#include "app/AppModel.h"
#include "shell/CobblewickApp.h"

namespace cobblewick {

bool DevSignIn::take(QStringList &arguments)
{
    return arguments.removeAll(QString(option)) > 0;
}

void DevSignIn::start(AppModel &model)
{
    // Empty e-mail and name: the model's demonstration account.
    model.oauthDev(QStringLiteral("google"), QString(), QString());
}

void DevSignIn::offer(CobblewickApp &app)
{
    app.offerDevelopmentSignIn([&app] { start(app.model()); });
}

} // namespace cobblewick
