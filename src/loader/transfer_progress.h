// How far the serial update has got, as data and as text: bytes written or
// read back of the file of a status line, the percent, and the time left at
// the bootloader line's rate (what the link can carry at best, so the
// estimate holds from the first block on, before any rate could be measured).
// The window shows the text beside its bar; Romloader7410 prints it on
// standard error through a TransferProgressPrinter.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "common/gateway_interface.h"
#include "common/progress_line.h"
#include "loader/arm_ser.h"
#include "loader/auto_update.h"

namespace gatecraft::loader {

// Seconds the rest of a transfer takes on the line: every 128-byte block
// costs its command and its answer in characters of 10 bits (8N1).
double seconds_left_at_line_rate(Status in_progress, uint64_t remaining_bytes, int baud = gateway::kBootBaudRate);

// "FIRMWARE : write: 4096 of 65536 bytes (6 %), about 6 s left". `in_progress`
// is WriteInProgress or ReadInProgress.
std::string transfer_progress_text(StatusLine line, Status in_progress, const TransferProgress& progress);

// Progress on standard error: on a terminal one line rewritten at every
// change; in a log or a pipe a plain line at the start, at every tenth and at
// the end, so a log holds the steps without a line per block.
class TransferProgressPrinter {
public:
    TransferProgressPrinter(std::ostream& out, bool terminal) : line_(out, terminal) {}

    void show(StatusLine line, Status in_progress, const TransferProgress& progress);
    // Ends the transfer's line; the next transfer starts its own.
    void finish();

private:
    ProgressLine line_;
    int last_tenth_ = -1;
};

}  // namespace gatecraft::loader
