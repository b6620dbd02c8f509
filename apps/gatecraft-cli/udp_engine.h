// The scan engine on a real UDP channel, as the commands that talk to the
// converter use it. The channel's listener thread runs a Qt event loop, which
// needs the process's application object: made here when there is none.
#pragma once

#include <QCoreApplication>

#include <optional>

#include "scan/scan_engine.h"
#include "scan/udp_channel_qt.h"

namespace gatecraft::cli {

struct UdpEngine {
    UdpEngine() {
        static int argc = 1;
        static char name[] = "gatecraft-cli";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) qt.emplace(argc, argv);
    }
    std::optional<QCoreApplication> qt;  // first: the channel needs it
    scan::SteadyTickClock clock;
    scan::ThreadSleeper sleeper;
    scan::UdpDatagramChannel channel;
    scan::TMBusScanDecode engine{clock, sleeper, channel};
};

}  // namespace gatecraft::cli
