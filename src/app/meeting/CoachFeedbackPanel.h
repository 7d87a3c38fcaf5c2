#pragma once

#include "model/CoachFeedback.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace cobblewick {

// The backend's private feedback on one meeting in a popup card: the session metrics as
// six pills, the strengths, the opportunities and the practice goal (left out when
// blank); without feedback, a placeholder. Read-only; it computes only the percentages,
// the times and the opportunities' detail texts. Feedback that arrives while the panel is
// open replaces what it shows; the same feedback again changes nothing.
class CoachFeedbackPanel : public QWidget {
    Q_OBJECT
public:
    CoachFeedbackPanel(const std::optional<CoachFeedback> &feedback, std::function<void()> onClose,
                       QWidget *parent = nullptr);

    void setFeedback(const std::optional<CoachFeedback> &feedback);
    const std::optional<CoachFeedback> &feedback() const { return m_feedback; }

private:
    void showFeedback();

    std::optional<CoachFeedback> m_feedback;
    QWidget *m_body;
    QWidget *m_content = nullptr;
};

} // namespace cobblewick
