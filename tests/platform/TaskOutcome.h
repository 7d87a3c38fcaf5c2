#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace cobblewick {

// Records how a task ended (value or exception) so a test can run it without awaiting
// it and then inspect the result; QCoro::waitFor cannot be used on a task that throws.
template<typename T>
struct TaskOutcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;

    // A copy of the exception when it is an E.
    template<typename E>
    std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E &e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
};

template<typename T>
std::shared_ptr<TaskOutcome<T>> track(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<TaskOutcome<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<TaskOutcome<T>> out) -> QCoro::Task<> {
        try {
            out->value = co_await std::move(t);
        } catch (...) {
            out->error = std::current_exception();
        }
        out->done = true;
    }(std::move(task), outcome);
    return outcome;
}

} // namespace cobblewick
