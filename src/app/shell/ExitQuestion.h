#pragma once

#include <QString>

class QMessageBox;

namespace cobblewick {

class AppModel;

// What quitting or signing out now would do to what the coach said or typed and the backend
// does not hold yet: whether there is anything to ask about, and the question's detail,
// which tells the truth about where it stays (kept on this computer, or lost when it could
// not be written). Main thread.
class ExitQuestion {
public:
    enum class Way { quit, signOut };

    // A recording runs, a transcript is unsent or notes are not saved.
    static bool needed(const AppModel &model);
    static QString detail(const AppModel &model, Way way);
    // The box's detail, now and whenever what it tells of changes while the box is open: a
    // question left open while a save ends tells what is left at the moment it is answered.
    static void keepTold(QMessageBox &box, const AppModel &model, Way way);
};

} // namespace cobblewick
