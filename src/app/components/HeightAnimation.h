#pragma once

#include <functional>

class QWidget;

namespace cobblewick {

// Folds and unfolds a part of a screen: its height eases between two values over 0.16 s
// while the layout around it follows. A new change of the same widget takes over from
// the height reached; the replaced one's end step does not run.
class HeightAnimation {
public:
    static constexpr int durationMs = 160;

    // Shows `widget`, growing from nothing to its preferred height.
    static void reveal(QWidget *widget);
    // Shrinks `widget` to nothing, then hides it and runs `done`.
    static void conceal(QWidget *widget, std::function<void()> done = {});
    // Eases `widget` from `from` to `to` pixels high, then runs `done`.
    static void resize(QWidget *widget, int from, int to, std::function<void()> done = {});
    // The change running on `widget`, if any, is dropped; its end step does not run.
    static void stop(QWidget *widget);
};

} // namespace cobblewick
