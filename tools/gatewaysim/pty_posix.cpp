// POSIX pseudo-terminal, symbolic link and signal calls of the simulator.
#include "pty_posix.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <utility>

namespace gatecraft::sim {

namespace {
// Written only by the signal handler and read only by stop_requested; a volatile sig_atomic_t is
// the type a handler may write to with defined results.
volatile std::sig_atomic_t g_stop = 0;
// The handler only records the request. The serve loops check it between waits of at most 100 ms,
// so a signal ends them shortly after.
void on_stop_signal(int) { g_stop = 1; }
}  // namespace

// Whatever open got as far as opening is closed here, even when open returned false. The slave is
// closed before the master.
PseudoTerminal::~PseudoTerminal() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

// posix_openpt, grantpt and unlockpt must run in this order before the slave side can be opened.
// If a later step fails, master_ stays open until the destructor closes it.
bool PseudoTerminal::open(std::string& error) {
    // O_NOCTTY keeps the pair from becoming the simulator's controlling terminal.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    // ptsname returns static storage, so the name is copied into device_path_ before anything else
    // can overwrite it.
    const char* name = ::ptsname(master_);
    if (!name) {
        error = "cannot name the pseudo-terminal";
        return false;
    }
    device_path_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY);
    if (slave_ < 0) {
        error = std::string("cannot open ") + device_path_ + ": " + std::strerror(errno);
        return false;
    }
    // Raw from the start, so nothing the gateway sends is echoed or translated
    // before the loader sets its own line settings.
    termios tio{};
    // When tcgetattr fails, the device keeps its default settings and open still reports success.
    if (::tcgetattr(slave_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave_, TCSANOW, &tio);
    }
    return true;
}

// False on timeout and on a poll error, including EINTR from a stop signal. Also false when only
// POLLHUP or POLLERR is reported.
bool PseudoTerminal::wait_readable(int timeout_ms) {
    pollfd p{master_, POLLIN, 0};
    return ::poll(&p, 1, timeout_ms) > 0 && (p.revents & POLLIN);
}

// The master is blocking, so this one read of at most 4096 bytes is paired with wait_readable. An
// error or an empty read gives an empty string.
std::string PseudoTerminal::read_available() {
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// write may take only part of the bytes, so the loop repeats with the remainder. EINTR and EAGAIN
// retry; any other error drops the rest.
void PseudoTerminal::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

// Reads the slave side, whose settings a loader changes through its own descriptor for the same
// device.
int PseudoTerminal::line_baud() const {
    termios tio{};
    if (::tcgetattr(slave_, &tio) != 0) return 0;
    static constexpr std::pair<speed_t, int> kRates[] = {
        {B300, 300},     {B600, 600},     {B1200, 1200},   {B2400, 2400},     {B4800, 4800},
        {B9600, 9600},   {B19200, 19200}, {B38400, 38400}, {B57600, 57600},   {B115200, 115200}};
    // Only the output speed is consulted. For example, a loader setting B115200 yields 115200,
    // while B230400 is not in the table and yields 0.
    const speed_t speed = ::cfgetospeed(&tio);
    for (const auto& [code, rate] : kRates)
        if (code == speed) return rate;
    return 0;
}

// lstat rather than stat, so an existing link is examined itself even when its target is gone. A
// file or directory at the path is reported and left in place.
bool make_link(const std::string& target, const std::string& link, std::string& error) {
    struct stat st{};
    if (::lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            error = link + " exists and is not a link";
            return false;
        }
        ::unlink(link.c_str());
    }
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        error = std::string("cannot link ") + link + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Only a symbolic link is removed; a missing path or any other kind of file is left alone without
// a message.
void remove_link(const std::string& link) {
    struct stat st{};
    if (::lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(link.c_str());
}

// sa_flags stays 0, so there is no SA_RESTART. A blocking poll interrupted by the signal returns
// early instead of waiting out its timeout.
void install_stop_signals() {
    struct sigaction sa{};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &sa, nullptr);
}

// Once set, the flag is never cleared, so every loop that checks it ends.
bool stop_requested() { return g_stop != 0; }

}  // namespace gatecraft::sim
