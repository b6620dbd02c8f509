// The serial update's progress: see transfer_progress.h.
#include "loader/transfer_progress.h"

#include <algorithm>

namespace gatecraft::loader {
namespace {

namespace gw = gatecraft::gateway;

// Characters on the line for one block: a write is the command with its data
// and the acknowledgement ("..O.K."); a read is the short command and the
// reply with the block's digits.
int line_characters_per_block(Status in_progress) {
    if (in_progress == Status::ReadInProgress) return gw::kBootReadCommandLength + gw::kBootReplyMinLength;
    return gw::kBootWriteCommandLength + gw::kBootAckIndex + static_cast<int>(gw::kBootAck.size());
}

std::string_view transfer_verb(Status in_progress) {
    return in_progress == Status::ReadInProgress ? "read back" : "write";
}

}  // namespace

double seconds_left_at_line_rate(Status in_progress, uint64_t remaining_bytes, int baud) {
    if (baud <= 0) return 0;
    const uint64_t blocks = (remaining_bytes + gw::kBootBlockSize - 1) / gw::kBootBlockSize;
    constexpr int kBitsPerCharacter = 10;  // start, 8 data, stop
    return static_cast<double>(blocks) * line_characters_per_block(in_progress) * kBitsPerCharacter / baud;
}

std::string transfer_progress_text(StatusLine line, Status in_progress, const TransferProgress& progress) {
    const uint64_t remaining = progress.total - std::min(progress.done, progress.total);
    const std::string what = std::string(line_label(line)) + " " + std::string(transfer_verb(in_progress));
    return progress_text(what, progress.done, progress.total, "bytes",
                         seconds_left_at_line_rate(in_progress, remaining));
}

void TransferProgressPrinter::show(StatusLine line, Status in_progress, const TransferProgress& progress) {
    const int tenth = progress.total == 0 ? 0 : static_cast<int>(progress.done * 10 / progress.total);
    if (!line_.terminal() && tenth == last_tenth_) return;
    last_tenth_ = tenth;
    line_.show(transfer_progress_text(line, in_progress, progress));
}

void TransferProgressPrinter::finish() {
    line_.finish();
    last_tenth_ = -1;
}

}  // namespace gatecraft::loader
