/*
 * Opens a desktop mail compose window for a draft. compose first asks xdg-mime, within five
 * seconds, whether a default mailto: handler is set, and only then gives the built mailto: URL to
 * QDesktopServices. mailtoUrl percent-encodes every part and drops a recipient that holds a query
 * delimiter or line break. The outcome is unavailable, opened or failed.
 */
#include "meeting/DesktopMailComposer.h"

#include <QCoro/QCoroProcess>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace cobblewick {
namespace {

// Delimiters of the mailto: form and line breaks: in an address they would add fields,
// recipients or header lines of their own.
bool isPlainAddress(const QString &address)
{
    for (QChar c : address) {
        if (c == u'?' || c == u'&' || c == u',' || c == u';' || c == u'\r' || c == u'\n')
            return false;
    }
    // An empty address is refused too, so an empty recipient gives "mailto:?subject=...&body=...".
    return !address.isEmpty();
}

QStringList queryArguments()
{
    return {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")};
}

} // namespace

QUrl DesktopMailComposer::mailtoUrl(const Draft &draft)
{
    QByteArray url("mailto:");
    if (draft.recipient && isPlainAddress(*draft.recipient))
        url += QUrl::toPercentEncoding(*draft.recipient, "@+");
    url += "?subject=" + QUrl::toPercentEncoding(draft.subject);
    url += "&body=" + QUrl::toPercentEncoding(draft.body);
    // The bytes are already encoded, so fromEncoded takes the escapes as they are instead of
    // encoding them a second time.
    return QUrl::fromEncoded(url, QUrl::StrictMode);
}

QCoro::Task<bool> DesktopMailComposer::hasMailHandler()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (tool.isEmpty())
        co_return false;
    const QStringList arguments = queryArguments();
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(tool, arguments);
    // A query that hangs would hold compose indefinitely; after five seconds it counts as no
    // handler.
    const bool finished = co_await qCoro(process).waitForFinished(std::chrono::seconds(5));
    if (!finished) {
        process.kill();
        // The killed child is reaped before the QProcess goes out of scope.
        process.waitForFinished();
        co_return false;
    }
    const bool named = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
        && !process.readAllStandardOutput().trimmed().isEmpty();
    co_return named;
}

QCoro::Task<MailComposer::Result> DesktopMailComposer::compose(Draft draft)
{
    const bool handled = co_await hasMailHandler();
    if (!handled)
        co_return Result::unavailable;
    // Only openUrl's own result separates opened from failed; unavailable comes from the handler
    // check alone.
    co_return QDesktopServices::openUrl(mailtoUrl(draft)) ? Result::opened : Result::failed;
}

} // namespace cobblewick
