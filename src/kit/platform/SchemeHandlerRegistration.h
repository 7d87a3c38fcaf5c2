#pragma once

#include <QString>

namespace cobblewick {

// Registers this program as the user's handler of a URL scheme, the way desktop
// applications do: a desktop entry under $XDG_DATA_HOME/applications that declares
// x-scheme-handler/<scheme>, made the default in $XDG_CONFIG_HOME/mimeapps.list.
// Nothing outside those two files is touched.
class SchemeHandlerRegistration {
public:
    // File name of the desktop entry; distinct from the application's menu entry so that
    // it never shadows it.
    static QString desktopFileName();

    // RFC 3986 scheme syntax: a letter, then letters, digits, "+", "-" or ".".
    static bool isValidScheme(const QString &scheme);

    // Writes (or rewrites) the entry for `scheme` launching `executable` with the URL as
    // its one argument. False when the scheme or the path is unusable or a file cannot
    // be written.
    static bool install(const QString &scheme, const QString &executable);

    // $XDG_DATA_HOME/applications/<desktopFileName()> and $XDG_CONFIG_HOME/mimeapps.list,
    // with the XDG defaults under $HOME when the variables are unset or not absolute.
    static QString desktopFilePath();
    static QString mimeAppsListPath();

    // The Exec value for `executable` under the desktop-entry quoting rules; empty when the
    // path cannot be written there (line breaks).
    static QString execLine(const QString &executable);

    // `list` (mimeapps.list text) with the default handler of `mimeType` set to
    // `desktopFile`; every other line kept as it was.
    static QString withDefaultHandler(const QString &list, const QString &mimeType, const QString &desktopFile);
};

} // namespace cobblewick
