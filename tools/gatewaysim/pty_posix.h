// The simulator's platform adapter: a pseudo-terminal pair whose device side
// stands in for the gateway's serial port, and the signals that end the run.
#pragma once

#include <string>
#include <string_view>

namespace gatecraft::sim {

class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Opens the pair and puts the device side into raw mode; false with a
    // message when the system refuses.
    bool open(std::string& error);
    // The device path a loader opens (/dev/pts/N).
    const std::string& device_path() const { return device_path_; }

    // Waits up to timeout_ms for bytes from the loader; true when some arrived.
    bool wait_readable(int timeout_ms);
    std::string read_available();
    void write_all(std::string_view bytes);
    // The baud rate the other side set on the terminal; 0 when it names none
    // of the usual rates.
    int line_baud() const;

private:
    int master_ = -1;
    int slave_ = -1;  // kept open so the pair survives a loader closing its side
    std::string device_path_;
};

// A symbolic link from `link` to `target`, replacing an older link there.
bool make_link(const std::string& target, const std::string& link, std::string& error);
void remove_link(const std::string& link);

// SIGTERM, SIGINT and SIGHUP end the run in an orderly way (so --dump is written).
void install_stop_signals();
bool stop_requested();

}  // namespace gatecraft::sim
