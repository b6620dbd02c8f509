// The scan engine on a real UDP channel, as the commands that talk to the
// converter use it. The channel's listener thread runs a Qt event loop, which
// needs the process's application object: made here when there is none.
#pragma once

#include <QCoreApplication>

#include <optional>

#include "scan/scan_engine.h"
#include "scan/udp_channel_qt.h"

namespace gatecraft::cli {

// The application object, made before the channel (members are built in order).
struct QtApplication {
    QtApplication() {
        static int argc = 1;
        static char name[] = "gatecraft-cli";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) app.emplace(argc, argv);
    }
    std::optional<QCoreApplication> app;
};

struct UdpEngine {
    QtApplication qt;
    scan::SteadyTickClock clock;
    scan::ThreadSleeper sleeper;
    scan::UdpDatagramChannel channel;
    scan::TMBusScanDecode engine{clock, sleeper, channel};
};

}  // namespace gatecraft::cli
