#pragma once

#include <QLatin1String>
#include <QString>

namespace cobblewick {

// Speaker labels and channels of transcript lines; every comparison is exact.
struct SpeakerLabel {
    static constexpr QLatin1String coach{"coach"};
    static constexpr QLatin1String client{"client"};
    static constexpr QLatin1String micChannel{"mic"};
    static constexpr QLatin1String systemChannel{"system"};

    // A further speech-service channel k is labelled "channel<k>" on both sides.
    static QString forOtherChannel(int index) { return QLatin1String("channel") + QString::number(index); }
};

} // namespace cobblewick
