#pragma once

#include <QByteArray>

namespace cobblewick::bench {

// A backend meeting-list reply of `count` meetings whose client ids cycle through
// `clients` clients (clientId(i)), with an extra nested object the decoder must skip.
QByteArray meetingListBody(int count, int clients);
QByteArray clientId(int index, int clients);

} // namespace cobblewick::bench
