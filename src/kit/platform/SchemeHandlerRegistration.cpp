/*
 * Registers this executable as the desktop's handler for a URL scheme on XDG desktops. install()
 * writes a hidden desktop entry under the user's data directory that runs the executable with the
 * URL. It then makes that entry the default for x-scheme-handler/<scheme> in the user's
 * mimeapps.list. Both files are replaced whole through a save file. execLine() and
 * withDefaultHandler() only transform text and are composed by install(); the path helpers read
 * the XDG variables on every call.
 */
#include "platform/SchemeHandlerRegistration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace cobblewick {
namespace {

// Compared against trimmed lines, so whitespace around the header still matches.
const QString kDefaultsGroup = QStringLiteral("[Default Applications]");

// An XDG base directory: the variable when it holds an absolute path, else the fallback
// under $HOME (relative values are invalid by the XDG rules and ignored).
QString xdgDir(const char *variable, const QString &homeFallback)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + QLatin1Char('/') + homeFallback;
}

bool writeAtomically(const QString &path, const QString &text)
{
    // Creates missing parent directories first, since a fresh home may lack the applications or
    // config directory.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves the
    // former file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

bool isGroupHeader(const QString &line)
{
    const QString t = line.trimmed();
    return t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'));
}

} // namespace

QString SchemeHandlerRegistration::desktopFileName()
{
    return QStringLiteral("cobblewick-url-handler.desktop");
}

bool SchemeHandlerRegistration::isValidScheme(const QString &scheme)
{
    // The first character must be an ASCII letter; isLetter() alone would also accept letters from
    // other scripts.
    if (scheme.isEmpty() || !(scheme.at(0).isLetter() && scheme.at(0).unicode() < 128))
        return false;
    for (const QChar c : scheme) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || c == u'+' || c == u'-' || c == u'.';
        if (!ok)
            return false;
    }
    return true;
}

QString SchemeHandlerRegistration::desktopFilePath()
{
    return xdgDir("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/applications/")
        + desktopFileName();
}

QString SchemeHandlerRegistration::mimeAppsListPath()
{
    return xdgDir("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/mimeapps.list");
}

QString SchemeHandlerRegistration::execLine(const QString &executable)
{
    // A line break would end the Exec key and start a new line of the file, so such paths give an
    // empty result, which install() takes as failure.
    if (executable.isEmpty() || executable.contains(QLatin1Char('\n')) || executable.contains(QLatin1Char('\r')))
        return {};
    // Quoting rule first ("`$\ escaped inside double quotes), then the string-value escape
    // of backslashes, then "%" doubled so no part of the path reads as a field code.
    QString quoted;
    // Example: /opt/a$b%c becomes "/opt/a\$b%c" here, then "/opt/a\\$b%c" once backslashes are
    // doubled, then "/opt/a\\$b%%c" %u.
    for (const QChar c : executable) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('%'), QLatin1String("%%"));
    // %u is the field code the launcher replaces with the one URL being opened.
    return quoted + QStringLiteral(" %u");
}

QString SchemeHandlerRegistration::withDefaultHandler(const QString &list, const QString &mimeType,
                                                      const QString &desktopFile)
{
    QStringList lines = list.split(QLatin1Char('\n'));
    // Drops the empty piece after a final newline, so the join below does not add one more blank
    // line on each run.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QString entry = mimeType + QLatin1Char('=') + desktopFile + QLatin1Char(';');

    qsizetype group = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed() == kDefaultsGroup) {
            group = i;
            break;
        }
    }
    // With no defaults group, one is appended, set off from earlier content by a blank line.
    if (group < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QString();
        lines << kDefaultsGroup << entry;
        return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }

    qsizetype end = group + 1;
    // The group runs up to the next header or the end of the file.
    while (end < lines.size() && !isGroupHeader(lines[end]))
        ++end;
    // New entries go after the group's last non-empty line, so blank lines before the next group
    // stay where they are.
    qsizetype insertAt = group + 1;
    for (qsizetype i = group + 1; i < end; ++i) {
        const QString key = lines[i].section(QLatin1Char('='), 0, 0).trimmed();
        // Keys compare case-insensitively, and a matching line is replaced whole, which drops any
        // other handlers it listed.
        if (key.compare(mimeType, Qt::CaseInsensitive) == 0) {
            lines[i] = entry;
            return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
        }
        if (!lines[i].trimmed().isEmpty())
            insertAt = i + 1;
    }
    lines.insert(insertAt, entry);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool SchemeHandlerRegistration::install(const QString &scheme, const QString &executable)
{
    const QString exec = execLine(executable);
    if (!isValidScheme(scheme) || exec.isEmpty())
        return false;
    // Lowercased because schemes are case-insensitive, so every spelling of a scheme maps to one
    // MIME type.
    const QString mimeType = QStringLiteral("x-scheme-handler/") + scheme.toLower();

    // Concatenated, not arg()-formatted: the path may hold "%" sequences.
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=Cobblewick\nExec=") + exec
        + QStringLiteral("\nNoDisplay=true\nTerminal=false\nMimeType=") + mimeType + QStringLiteral(";\n");
    // The entry is written before the list, so a failure to update the list leaves the entry in
    // place without making it the default.
    if (!writeAtomically(desktopFilePath(), entry))
        return false;

    QString list;
    QFile existing(mimeAppsListPath());
    // A missing list counts as empty; a list that exists but cannot be read stops the install
    // instead of being overwritten.
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            return false;
        list = QString::fromUtf8(existing.readAll());
    }
    return writeAtomically(mimeAppsListPath(), withDefaultHandler(list, mimeType, desktopFileName()));
}

} // namespace cobblewick
