#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace cobblewick {

// Hands an e-mail draft to whatever composes mail on this computer. What happens to the
// draft there is that program's business.
class MailComposer {
public:
    struct Draft {
        std::optional<QString> recipient;
        QString subject;
        QString body;

        friend bool operator==(const Draft &, const Draft &) = default;
    };

    enum class Result {
        opened,      // a compose window was asked to open
        unavailable, // nothing on this computer composes mail
        failed,      // the composer could not be started with this draft
    };

    virtual ~MailComposer() = default;
    virtual QCoro::Task<Result> compose(Draft draft) = 0;
};

} // namespace cobblewick
