#pragma once

#include "StandinState.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace cobblewick {

// The stand-in's state on disk, so that a demo finds its practice as it left it after a
// restart: one JSON file, replaced whole on each save (a temporary file beside it, synced,
// then renamed over it), so a crash leaves the old state or the new one, never a torn one.
class StandinStateFile {
public:
    // What a load found.
    struct Loaded {
        std::optional<StandinState> state; // none: start from the seed
        // Why the file's state was not taken, for standard error; empty when nothing was wrong.
        QString problem;
        // False when a damaged file could not be set aside: saving would replace it.
        bool writable = true;
    };

    // The file of a data folder.
    static QString pathIn(const QString &folder);

    // Reads the state saved at path. A missing file is no problem; one that cannot be read
    // or does not decode is renamed aside (to path.damaged-<UTC time>) and told.
    static Loaded load(const QString &path);
    // Replaces the file at path with state, owner-only; the failure's text, none when saved.
    static std::optional<QString> save(const QString &path, const StandinState &state);

    static QByteArray encode(const StandinState &state);
    // Throws DecodingError for anything that is not a saved state.
    static StandinState decode(const QByteArray &bytes);
};

} // namespace cobblewick
