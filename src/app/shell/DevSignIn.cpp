/*
 * Signs in to the development backend as the demonstration account, and tries again while the call
 * goes unanswered. start first watches userChanged so that any sign-in, by this route or another,
 * ends the retries, then makes the first attempt. Each attempt asks oauthDev, and when no answer
 * comes back it schedules the next attempt on the clock after the backoff's next wait. One shared
 * Retry carries the backoff, the stop flag and the connection through every round.
 */
#include "shell/DevSignIn.h"

#include "app/AppModel.h"
#include "platform/Backoff.h"
#include "shell/CobblewickApp.h"

#include <QCoro/QCoroTask>

namespace cobblewick {

namespace {

struct Retry {
    Backoff backoff;
    // Signed in meanwhile, this way or another: a later sign-out is not undone.
    bool over = false;
    QMetaObject::Connection signedIn;
};

void attempt(AppModel &model, std::shared_ptr<Scheduler> clock, std::shared_ptr<Retry> retry)
{
    // Empty e-mail and name: the model's demonstration account.
    QCoro::connect(model.oauthDev(QStringLiteral("google"), QString(), QString()), &model,
                   [&model, clock, retry](bool answered) {
                       // Only an unanswered call with nobody signed in goes on. An answer, whether
                       // success or refusal, ends the chain, and any failure it carries is shown
                       // by the model as usual.
                       if (answered || retry->over || model.isAuthenticated())
                           return;
                       const Scheduler::Duration wait = retry->backoff.next();
                       clock->schedule(&model, wait, [&model, clock, retry] {
                           // Checked again once the wait is over, so a sign-in made during the
                           // wait stops the retries.
                           if (!retry->over && !model.isAuthenticated())
                               attempt(model, clock, retry);
                       });
                   });
}

} // namespace

bool DevSignIn::take(QStringList &arguments)
{
    return arguments.removeAll(QString(option)) > 0;
}

void DevSignIn::start(AppModel &model, std::shared_ptr<Scheduler> clock)
{
    auto retry = std::make_shared<Retry>();
    retry->signedIn = QObject::connect(&model, &AppModel::userChanged, &model, [&model, retry] {
        if (model.isAuthenticated()) {
            retry->over = true;
            QObject::disconnect(retry->signedIn);
        }
    });
    attempt(model, std::move(clock), std::move(retry));
}

void DevSignIn::offer(CobblewickApp &app)
{
    app.offerDevelopmentSignIn([&app] { start(app.model()); });
}

} // namespace cobblewick
