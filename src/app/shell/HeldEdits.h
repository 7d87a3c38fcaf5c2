#pragma once

#include <QString>

namespace cobblewick {

class EditOutbox;

// What the outbox holds, in the coach's words: "the notes of a meeting, the titles of 2
// meetings and a client's details"; empty when it holds nothing.
QString heldEditsText(const EditOutbox &outbox);

} // namespace cobblewick
