#pragma once

#include "model/CoachFeedback.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace cobblewick {

// The backend's private feedback on one meeting in a popup card: the session metrics as
// six pills, the strengths, the opportunities and the practice goal (left out when
// blank); without feedback, a placeholder. Read-only; it computes only the percentages,
// the times and the opportunities' detail texts.
class CoachFeedbackPanel : public QWidget {
    Q_OBJECT
public:
    CoachFeedbackPanel(const std::optional<CoachFeedback> &feedback, std::function<void()> onClose,
                       QWidget *parent = nullptr);
};

} // namespace cobblewick
