// The sign-in redirect comes from outside (any program can start us with a URL): its
// parsing must never crash and must never yield a code without the expected state.
#include "api/GoogleAuth.h"
#include "api/GoogleAuthError.h"
#include "platform/SchemeHandlerRegistration.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    const QString state = QStringLiteral("st"); // short, so the fuzzer reaches the accepting path
    try {
        const QUrl callback(text);
        (void)cobblewick::GoogleAuth::authorizationCode(callback, state);
        if (!callback.query(QUrl::FullyDecoded).contains(state))
            std::abort();
    } catch (const cobblewick::GoogleAuthError &) {
    }
    // mimeapps.list is the user's own file, of any content: our entry must always land in it.
    const QString edited = cobblewick::SchemeHandlerRegistration::withDefaultHandler(
        text, QStringLiteral("x-scheme-handler/s"), QStringLiteral("h.desktop"));
    if (edited.count(QStringLiteral("x-scheme-handler/s=h.desktop;")) < 1)
        std::abort();
    return 0;
}
