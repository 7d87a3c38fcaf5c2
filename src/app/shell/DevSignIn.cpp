#include "shell/DevSignIn.h"

#include "app/AppModel.h"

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

} // namespace cobblewick
