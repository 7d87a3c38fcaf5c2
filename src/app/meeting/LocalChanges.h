#pragma once

#include <QtGlobal>

namespace cobblewick {

// Orders the backend's reads of one value the coach edits against the coach's own changes:
// a read may replace the value only when it left after the last save's reply and nothing
// has been changed since. A read that left earlier never undoes typed or saved text, in
// whatever order the replies arrive. Main thread.
class LocalChanges {
public:
    using Read = quint64;

    // Take as the read leaves; hand it to current() or adoptable() with its answer.
    Read readLeaving() { return ++m_clock; }
    // The coach changed the value.
    void changed() { m_unsaved = true; }
    // A save's reply: the backend holds what was sent. sentIsShown: the value still is that.
    void stored(bool sentIsShown)
    {
        m_storedAt = ++m_clock;
        if (sentIsShown)
            m_unsaved = false;
    }

    // The shown value is found to be the stored one.
    void settled() { m_unsaved = false; }

    bool unsaved() const { return m_unsaved; }
    // The read left after the last save's reply: nothing it holds is older than a save.
    bool current(Read read) const { return read > m_storedAt; }
    // Its value may replace the shown one.
    bool adoptable(Read read) const { return current(read) && !m_unsaved; }

private:
    quint64 m_clock = 0;
    quint64 m_storedAt = 0;
    bool m_unsaved = false;
};

} // namespace cobblewick
