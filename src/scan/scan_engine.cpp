// The wired scan's state machine: analyzer mode on, line set, the primary
// scan or the secondary wildcard search, analyzer mode off.
#include "scan/scan_engine.h"

#include <algorithm>
#include <cstdlib>

#include "common/gateway_interface.h"
#include "scan/line_timing.h"
#include "scan/mbus_frames.h"
#include "scan/wired_frame.h"

namespace gatecraft::scan {

namespace gw = gatecraft::gateway;

// ---- Run event -----------------------------------------------------------------

void RunEvent::set() {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    cv_.notify_all();
}

void RunEvent::reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool RunEvent::is_set() const {
    std::lock_guard lock(mutex_);
    return set_;
}

void RunEvent::wait(const std::atomic<bool>& quit) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return set_ || quit.load(); });
}

void RunEvent::notify_quit() {
    { std::lock_guard lock(mutex_); }  // a waiter between its test and its sleep sees quit
    cv_.notify_all();
}

// ---- Time-outs -------------------------------------------------------------------

bool tick_timed_out(uint32_t now, uint32_t start, uint32_t timeout) {
    return static_cast<uint32_t>(now - start) > timeout;
}

int short_exchange_timeout(int baudrate, int add_timeout) {
    return kShortExchangeBits / baudrate + kAnswerAllowanceMs + add_timeout + 50;
}

int data_read_timeout(int baudrate, int add_timeout) {
    return kDataReadBits / baudrate + kAnswerAllowanceMs + add_timeout + 50;
}

int control_command_timeout(int add_timeout) { return add_timeout + kControlTimeoutMs; }

// ---- Life and the window's interface ----------------------------------------------

TMBusScanDecode::TMBusScanDecode(TickClock& clock, Sleeper& sleeper, DatagramChannel& channel)
    : clock_(clock), sleeper_(sleeper), channel_(channel) {
    channel_.set_receiver([this](std::span<const uint8_t> d) { on_datagram(d); });
}

TMBusScanDecode::~TMBusScanDecode() {
    channel_.close();
    channel_.set_receiver({});
}

bool TMBusScanDecode::Start_Scan(TScanType ScanT, TSelectHard SelHard, const std::string& IP_COM, int Baud,
                                 int Par, bool AppReset, bool SNDNKE, int CutAfter, bool FixCField,
                                 uint8_t FixCFieldValue, bool RemoteTimeout, int AppResetByte,
                                 SlaveListNotify Proc_Slave_List, PrimaryRange range) {
    std::lock_guard lock(step_mutex_);
    if (in_scan_.load()) return false;
    update_slave_list_ = std::move(Proc_Slave_List);
    scan_type_ = ScanT;
    select_hardware_ = SelHard;
    // A baud rate that is not a positive number would divide the time-outs by
    // zero; the window's own fallback for an unreadable rate is 2400.
    baudrate_ = Baud > 0 ? Baud : 2400;
    parity_ = Par;
    app_reset_ = AppReset;
    app_reset_byte_ = AppResetByte >= 0 && AppResetByte <= 255 ? AppResetByte : -1;
    snd_nke_ = SNDNKE;
    cut_after_ = CutAfter;
    fix_c_field_ = FixCField;
    fix_c_field_value_ = FixCFieldValue;
    range_.first = std::clamp(range.first, 0, kHighestPrimaryAddress);
    range_.last = std::clamp(range.last, range_.first, kHighestPrimaryAddress);
    mbus_type_.store(TMBusType::mtWired);
    ip_address_ = IP_COM;
    add_timeout_ = RemoteTimeout ? kRemoteTimeoutMs : 0;
    unreadable_selections_ = 0;
    channel_.accept_only(IP_COM, gw::kAnalyzerPort);
    quick_ = quick_requested_.load();
    design_timing_ = false;
    // A socket that cannot be opened shows as a converter that does not
    // answer: the first command times out and the scan ends with FResult 2.
    std::string error;
    channel_.set_receive_buffer(kSocketReceiveBuffer);
    channel_.open(0, error);
    step_scan_.store(kStepEnableAnalyzer);
    wait_pending_ = false;
    clear_stop_and_abort();
    in_scan_.store(true);
    return true;
}

bool TMBusScanDecode::Set_Quick_Scan(bool quick) {
    std::lock_guard lock(step_mutex_);
    if (in_scan_.load()) return false;
    quick_requested_.store(quick);
    return true;
}

bool TMBusScanDecode::begin_activity(TMBusType type, const std::string& ip, uint16_t local_port,
                                     bool remote_timeout) {
    std::lock_guard lock(step_mutex_);
    if (in_scan_.load()) return false;
    mbus_type_.store(type);
    ip_address_ = ip;
    add_timeout_ = remote_timeout ? kRemoteTimeoutMs : 0;
    std::string error;
    // The radio module speaks from the converter's address; its port is the user's.
    channel_.accept_only(ip, 0);
    channel_.set_receive_buffer(type == TMBusType::mtWireless ? kWirelessReceiveBuffer : kSocketReceiveBuffer);
    channel_error_ = channel_.open(local_port, error) ? std::string() : (error.empty() ? "not bound" : error);
    step_scan_.store(0);
    wait_pending_ = false;
    clear_stop_and_abort();
    in_scan_.store(true);
    return true;
}

std::string TMBusScanDecode::channel_error() const {
    std::lock_guard lock(step_mutex_);
    return channel_error_;
}

void TMBusScanDecode::end_activity() {
    channel_.close();
    in_scan_.store(false);
}

int ScanProgress::digit() const {
    int d = 0;
    while (d < 8 && digits[static_cast<size_t>(d)] != kWildcardDigit) ++d;
    return d;
}

ScanProgress TMBusScanDecode::Progress() const {
    ScanProgress p;
    {
        std::lock_guard lock(step_mutex_);
        p.running = in_scan_.load() && mbus_type_.load() == TMBusType::mtWired;
        p.secondary = scan_type_ == TScanType::saSecondaryAddress;
        p.range = range_;
        p.address = std::clamp(id_dev_primary_, range_.first - 1, range_.last);
        p.digits = index_;
    }
    std::lock_guard lock(slaves_mutex_);
    p.meters_found = slaves_.size();
    return p;
}

std::vector<TSlave_MBus> TMBusScanDecode::MBus_Slave_List() const {
    std::lock_guard lock(slaves_mutex_);
    return slaves_;
}

void TMBusScanDecode::with_slave_list(const std::function<void(std::vector<TSlave_MBus>&)>& visit) {
    std::lock_guard lock(slaves_mutex_);
    visit(slaves_);
}

void TMBusScanDecode::Clear_Slave_List() {
    std::lock_guard lock(slaves_mutex_);
    slaves_.clear();
}

void TMBusScanDecode::set_wireless(std::unique_ptr<WirelessStepper> wireless) {
    std::lock_guard lock(step_mutex_);
    wireless_ = std::move(wireless);
}

// ---- Worker ------------------------------------------------------------------------

void TMBusScanDecode::run_turn(const std::atomic<bool>& quit) {
    if (in_scan_.load() && mbus_type_.load() == TMBusType::mtWired && quick_timing()) {
        run_quick_turn(quit);
        return;
    }
    if (!in_scan_.load()) {
        pacing_ = false;
        sleeper_.sleep_ms(kIdleSleepMs);
        event_run_.wait(quit);
        return;
    }
    // Turns keep to their planned times: what a step took and how late the
    // system woke the worker come off the next sleep, so they do not add up
    // over the thousands of turns of a scan. A worker far behind its plan
    // (the run event was reset meanwhile) starts a new plan.
    const uint32_t now = clock_.tick_ms();
    const auto late = static_cast<int32_t>(now - planned_turn_);
    const uint32_t turn_start = pacing_ && late >= 0 && late < static_cast<int32_t>(kStepSleepMs) ? planned_turn_ : now;
    pacing_ = true;
    planned_turn_ = turn_start + step(turn_start);
    const auto rest = static_cast<int32_t>(planned_turn_ - clock_.tick_ms());
    sleeper_.sleep_ms(rest > 0 ? static_cast<uint32_t>(rest) : 0);
    event_run_.wait(quit);
}

void TMBusScanDecode::run(const std::atomic<bool>& quit) {
    while (!quit.load()) run_turn(quit);
    channel_.close();
}

uint32_t TMBusScanDecode::step(uint32_t now) {
    std::lock_guard lock(step_mutex_);
    if (!in_scan_.load()) return kIdleSleepMs;
    step_now_ = now;
    in_step_ = true;
    struct StepEnd {
        bool& flag;
        ~StepEnd() { flag = false; }
    } step_end{in_step_};
    if (mbus_type_.load() == TMBusType::mtWireless) {
        if (wireless_) return wireless_->step(now);
        end_activity();  // no capture in this build: nothing to run
        return kStepSleepMs;
    }
    return step_wired(now);
}

bool TMBusScanDecode::waited(uint32_t now, uint32_t wait_ms, uint32_t& sleep) {
    if (quick_timing() && mbus_type_.load() == TMBusType::mtWired) {
        wait_pending_ = false;  // the line needs no pause before a request
        return true;
    }
    if (!wait_pending_) {
        wait_pending_ = true;
        wait_started_ = now;
    }
    const uint32_t elapsed = now - wait_started_;
    if (elapsed >= wait_ms) {
        wait_pending_ = false;
        return true;
    }
    sleep = wait_ms - elapsed;
    return false;
}

// ---- Listener ---------------------------------------------------------------------

void TMBusScanDecode::on_datagram(std::span<const uint8_t> datagram) {
    // Nothing the converter sends is that long; a longer datagram is not an
    // answer of ours and would not fit the buffer, so it is dropped whole.
    if (datagram.size() > kAnswerBufferSize) return;
    if (mbus_type_.load() == TMBusType::mtWireless && wireless_ && wireless_->takes_datagram(datagram)) {
        wireless_->on_telegram(datagram);
        return;
    }
    std::lock_guard lock(answer_mutex_);
    if (mbus_type_.load() == TMBusType::mtWired && answer_arrived_.load()) {
        // The answer being looked at stays first; this one waits its turn in
        // case the first belongs to another request (a late or doubled answer).
        if (later_.size() < kLaterDatagrams) later_.emplace_back(datagram.begin(), datagram.end());
        return;
    }
    std::copy(datagram.begin(), datagram.end(), ans_array_.begin());
    ans_len_ = datagram.size();
    answer_arrived_.store(true);
    answer_signal_.notify();
}

std::vector<uint8_t> TMBusScanDecode::answer() const {
    std::lock_guard lock(answer_mutex_);
    return {ans_array_.begin(), ans_array_.begin() + static_cast<std::ptrdiff_t>(ans_len_)};
}

bool TMBusScanDecode::answer_equals(std::string_view expected) const {
    std::lock_guard lock(answer_mutex_);
    return ans_len_ == expected.size() && std::equal(expected.begin(), expected.end(), ans_array_.begin(),
                                                     [](char c, uint8_t b) { return static_cast<uint8_t>(c) == b; });
}

// ---- Sending ---------------------------------------------------------------------------

void TMBusScanDecode::Send_Command(std::string_view cmd, uint16_t port) {
    req_array_.assign(cmd.begin(), cmd.end());
    Send_Command(port);
}

void TMBusScanDecode::Send_Command(uint16_t port) {
    {
        std::lock_guard lock(answer_mutex_);
        later_.clear();
        answer_arrived_.store(false);
    }
    channel_.send(ip_address_, port, req_array_);
    // Inside a turn the request leaves at the turn's time, the time its
    // time-out is tested against.
    start_send_ = in_step_ ? step_now_ : clock_.tick_ms();
}

void TMBusScanDecode::send_frame(std::vector<uint8_t> frame) {
    // At line timing a request that an acknowledge answers waits for the
    // answer window only; a data request keeps the design's data time-out.
    const auto request = parse_request(frame);
    if (quick_timing() && request && request->kind != RequestKind::req_ud2)
        timeout_calc_ = quick_answer_timeout(frame.size(), baudrate_, add_timeout_);
    req_array_ = std::move(frame);
    Send_Command(gw::kAnalyzerPort);
}

bool TMBusScanDecode::Timed_Out(uint32_t now) const {
    return tick_timed_out(now, start_send_, static_cast<uint32_t>(timeout_calc_));
}

void TMBusScanDecode::use_short_timeout() { timeout_calc_ = short_exchange_timeout(baudrate_, add_timeout_); }
void TMBusScanDecode::use_data_timeout() { timeout_calc_ = data_read_timeout(baudrate_, add_timeout_); }
void TMBusScanDecode::use_control_timeout() { timeout_calc_ = control_command_timeout(add_timeout_); }

uint8_t TMBusScanDecode::req_ud2_c_field() const {
    // The frame-count bit alternates from frame to frame, starting set.
    const bool fcb = fix_c_field_ ? fix_c_field_value_ == 1 : num_frame_read_ % 2 == 0;
    return fcb ? gw::kReqUd2FcbSet : gw::kReqUd2FcbClear;
}

uint8_t TMBusScanDecode::reset_and_selection_c_field() const {
    return fix_c_field_ && fix_c_field_value_ == 0 ? kCApplicationResetFcbClear : kCApplicationReset;
}

void TMBusScanDecode::notify(int kind, int value, int found, int scan_type) {
    if (!update_slave_list_) return;
    try {
        update_slave_list_(kind, value, found, scan_type);
    } catch (...) {
        // The window's trouble must not end the scan.
    }
}

bool TMBusScanDecode::read_data_answer(const std::vector<uint8_t>& frame) {
    std::lock_guard lock(slaves_mutex_);
    std::optional<size_t> index;
    if (num_frame_read_ > 0) index = index_device_;
    const WiredAnswerResult r = decode_wired_answer(frame, slaves_, index);
    index_device_ = r.slave_index;
    ++num_frame_read_;
    return r.last_frame;
}

// A meter's last frame was read, or its next frame did not come: it is in the
// list with what was read, and the progress says which.
void TMBusScanDecode::notify_meter_read(int value, int scan_type) {
    unreadable_selections_ = 0;
    if (complete_meter_) notify(kNotifyDevice, value, 1, scan_type);
    else notify(kNotifyIncomplete, value, num_frame_read_, scan_type);
}

// The converter passes whatever the line carries, late or twice: a datagram
// that cannot answer the data request just sent belongs to another request
// and is left aside. An acknowledge or "NO_SLAVE" answers a selection or a
// reset, not a read; a meter's frame must come from the polled address
// (primary scan) or carry the selected digits of its identification.
bool TMBusScanDecode::answer_to_other_request(const std::vector<uint8_t>& a, std::optional<uint8_t> polled) const {
    if (is_single_ack(a)) return true;
    if (std::string_view(reinterpret_cast<const char*>(a.data()), a.size()) == gw::kNoSlaveReply) return true;
    if (!check_long_frame(a).empty()) return false;  // a bad answer keeps its own verdict below
    if (polled) return a[5] != *polled;
    if (a[6] != 0x72 && a[6] != 0x76) return false;  // no identification in the header to compare
    for (size_t d = 0; d < index_.size(); ++d) {
        const uint8_t byte = a[10 - d / 2];
        const int digit = d % 2 == 0 ? byte >> 4 : byte & 0x0F;
        if (index_[d] != kWildcardDigit && index_[d] != digit) return true;
    }
    return false;
}

void TMBusScanDecode::drop_answer(const std::vector<uint8_t>& seen) {
    std::lock_guard lock(answer_mutex_);
    if (ans_len_ != seen.size() || !std::equal(seen.begin(), seen.end(), ans_array_.begin())) return;
    if (later_.empty()) {
        answer_arrived_.store(false);
        return;
    }
    // The next datagram that came meanwhile is looked at on the next turn.
    std::copy(later_.front().begin(), later_.front().end(), ans_array_.begin());
    ans_len_ = later_.front().size();
    later_.pop_front();
}

// Ends the secondary search early, with the meters read so far: the
// converter acknowledges selections from which no meter can be read (it
// would otherwise walk all 10^8 identifications), or the gateway is full.
bool TMBusScanDecode::search_bounded() {
    size_t found = 0;
    {
        std::lock_guard lock(slaves_mutex_);
        found = slaves_.size();
    }
    if (unreadable_selections_ < kUnreadableSelectionsLimit && found < kGatewayMeterLimit) return false;
    result_.store(found >= kGatewayMeterLimit ? kResultMeterLimit : kResultUnreadableSelections);
    step_scan_.store(kStepEnding);
    return true;
}

// ---- Wired state machine -------------------------------------------------------------------

uint32_t TMBusScanDecode::step_wired(uint32_t now) {
    if (abort_scan_.load()) {
        step_scan_.store(kStepEnding);
        wait_pending_ = false;
    }
    const int s = step_scan_.load();
    if (quick_ && (s == 10 || s == 125)) drop_stray_acknowledge();
    if (quick_ && (s == kStepQuickProbe || s == kStepQuickProbeAnswer)) return step_quick_probe(now);
    if (quick_ && s == 4) {
        const uint32_t sleep = step_primary(now);
        divert_to_probe();
        return sleep;
    }
    if (s >= 2 && s <= 10) return step_primary(now);
    if (s >= 100 && s <= 125) return step_secondary(now);
    return step_start_and_end(now);
}

uint32_t TMBusScanDecode::step_start_and_end(uint32_t now) {
    const bool arrived = Answer_Arrived();
    switch (step_scan_.load()) {
        case 0:
            enable_send_in_last_step_ = false;
            result_.store(kResultOk);
            use_control_timeout();
            Send_Command(gw::kEnableAnalyzerMode, gw::kAnalyzerPort);
            step_scan_.store(1);
            break;
        case 1:
            if (arrived && answer_equals(gw::kAnalyzerEnabledReply)) {
                id_dev_primary_ = -1;
                step_scan_.store(300);
            } else if (arrived || Timed_Out(now)) {
                result_.store(kResultNoAnalyzer);
                step_scan_.store(kStepEnding);
            }
            break;
        case 300:
            result_.store(kResultOk);
            use_control_timeout();
            send_frame(build_set_line(baudrate_, parity_));
            step_scan_.store(301);
            break;
        case 301:
            if (arrived && answer_equals(gw::kSetLineReply)) {
                step_scan_.store(scan_type_ == TScanType::saPrimaryAddress ? kStepPrimaryStart : kStepSecondaryStart);
            } else if (arrived || Timed_Out(now)) {
                result_.store(kResultNoAnalyzer);
                step_scan_.store(kStepEnding);
            }
            break;
        case kStepEnding:
            count_disable_analyzer_ = 0;
            abort_scan_.store(false);
            step_scan_.store(201);
            break;
        case 201:
            if (count_disable_analyzer_ >= kDisableAnalyzerAttempts) {
                step_scan_.store(203);
                break;
            }
            ++count_disable_analyzer_;
            use_control_timeout();
            Send_Command(gw::kDisableAnalyzerMode, gw::kAnalyzerPort);
            step_scan_.store(202);
            break;
        case 202:
            if (arrived && answer_equals(gw::kAnalyzerDisabledReply))
                step_scan_.store(203);
            else if (arrived || Timed_Out(now))
                step_scan_.store(201);
            break;
        case 203:
            end_activity();
            if (enable_send_in_last_step_) notify(kNotifyEnd, 0, 0, type_to_send_in_last_step_);
            break;
        default:  // a step no machine knows: end cleanly rather than spin
            step_scan_.store(kStepEnding);
            break;
    }
    return kStepSleepMs;
}

uint32_t TMBusScanDecode::step_primary(uint32_t now) {
    const bool arrived = Answer_Arrived();
    const auto address = static_cast<uint8_t>(id_dev_primary_);
    uint32_t sleep = kStepSleepMs;
    switch (step_scan_.load()) {
        case 2:
            if (!wait_pending_) {
                use_short_timeout();
                id_dev_primary_ = range_.first - 1;
                notify(kNotifyStart, 0, 0, kScanTypePrimary);
            }
            if (!waited(now, kPrimaryWaitMs, sleep)) return sleep;
            send_frame(build_snd_nke(kAddressBroadcast));
            step_scan_.store(3);
            break;
        case 3:
            if (arrived || Timed_Out(now)) step_scan_.store(4);
            break;
        case 4:
            use_short_timeout();
            num_frame_read_ = 0;
            ++id_dev_primary_;
            if (id_dev_primary_ > range_.last || stop_scan_.load()) {
                enable_send_in_last_step_ = true;
                type_to_send_in_last_step_ = kScanTypePrimary;
                result_.store(kResultOk);
                step_scan_.store(kStepEnding);
            } else {
                step_scan_.store(app_reset_ ? 5 : snd_nke_ ? 7 : 9);
            }
            break;
        case 5:
            if (!waited(now, kPrimaryWaitMs, sleep)) return sleep;
            send_frame(build_application_reset(reset_and_selection_c_field(), address, app_reset_byte_));
            step_scan_.store(6);
            break;
        case 6:
        case 8: {
            // Anything but an acknowledge is left to the time-out.
            const bool ack = arrived && is_single_ack(answer());
            if (ack || Timed_Out(now)) step_scan_.store(step_scan_.load() == 6 && snd_nke_ ? 7 : 9);
            break;
        }
        case 7:
            if (!waited(now, kPrimaryWaitMs, sleep)) return sleep;
            send_frame(build_snd_nke(address));
            step_scan_.store(8);
            break;
        case 9:
            if (!wait_pending_) use_data_timeout();
            if (!waited(now, kPrimaryWaitMs, sleep)) return sleep;
            send_frame(build_req_ud2(req_ud2_c_field(), address));
            step_scan_.store(10);
            break;
        case 10: {
            if (!arrived && !Timed_Out(now)) break;
            const std::vector<uint8_t> a = arrived ? answer() : std::vector<uint8_t>{};
            if (arrived && answer_to_other_request(a, address)) {
                drop_answer(a);
                break;
            }
            if (!arrived || !check_long_frame(a).empty()) {
                complete_meter_ = false;
                if (num_frame_read_ > 0) notify_meter_read(id_dev_primary_, kScanTypePrimary);
                else notify(kNotifyDevice, id_dev_primary_, 0, kScanTypePrimary);
                step_scan_.store(4);
                break;
            }
            const bool last = read_data_answer(a);
            if (last || num_frame_read_ >= cut_after_) {
                complete_meter_ = true;
                notify_meter_read(id_dev_primary_, kScanTypePrimary);
                step_scan_.store(4);
            } else {
                step_scan_.store(9);
            }
            break;
        }
    }
    return sleep;
}

uint32_t TMBusScanDecode::step_secondary(uint32_t now) {
    const int s = step_scan_.load();
    if (s >= 108 && s <= 123) return step_secondary_digit(now, (s - 108) / 2, (s - 108) % 2 == 1);
    if (s >= 124) return step_read_answer(now, true);

    const bool arrived = Answer_Arrived();
    const bool ack_or_timeout = (arrived && is_single_ack(answer())) || Timed_Out(now);
    uint32_t sleep = kStepSleepMs;
    switch (s) {
        case 100:
            use_short_timeout();
            notify(kNotifyStart, 0, 0, kScanTypeSecondary);
            step_scan_.store(snd_nke_ ? 101 : app_reset_ ? 103 : 105);
            break;
        case 101:
            if (!waited(now, kSecondaryWaitMs, sleep)) return sleep;
            send_frame(build_snd_nke(kAddressSelected));
            step_scan_.store(102);
            break;
        case 102:
            if (ack_or_timeout) step_scan_.store(app_reset_ ? 103 : 105);
            break;
        case 103:
            if (!waited(now, kSecondaryWaitMs, sleep)) return sleep;
            send_frame(build_application_reset(reset_and_selection_c_field(), kAddressBroadcast, app_reset_byte_));
            step_scan_.store(104);
            break;
        case 104:
            if (ack_or_timeout) step_scan_.store(105);
            break;
        case 105:
            if (!waited(now, kSecondaryWaitMs, sleep)) return sleep;
            send_frame(build_snd_nke(kAddressBroadcast));
            step_scan_.store(106);
            break;
        case 106:
            if (arrived || Timed_Out(now)) step_scan_.store(107);
            break;
        case 107:
            index_.fill(kWildcardDigit);
            step_scan_.store(108);
            break;
        default:
            step_scan_.store(kStepEnding);
            break;
    }
    return sleep;
}

// Digit `digit` (0 = A ... 7 = H): the even step chooses its next value and
// sends the selection, the odd step reads the converter's verdict.
uint32_t TMBusScanDecode::step_secondary_digit(uint32_t now, int digit, bool answer_step) {
    const int even_step = 108 + 2 * digit;
    uint32_t sleep = kStepSleepMs;
    if (!answer_step) {
        if (!wait_pending_) {
            if (stop_scan_.load() || search_bounded()) {
                step_scan_.store(kStepEnding);
                return sleep;
            }
            ++index_[digit];
            std::fill(index_.begin() + digit + 1, index_.end(), kWildcardDigit);
            if (index_[digit] > 9) {
                if (digit == 0) {
                    enable_send_in_last_step_ = true;
                    type_to_send_in_last_step_ = kScanTypeSecondary;
                    step_scan_.store(kStepEnding);
                } else {
                    step_scan_.store(even_step - 2);
                }
                return sleep;
            }
        }
        if (!waited(now, kSecondaryWaitMs, sleep)) return sleep;
        send_frame(build_secondary_selection(reset_and_selection_c_field(), index_));
        step_scan_.store(even_step + 1);
        return sleep;
    }

    if (!Answer_Arrived()) {
        if (Timed_Out(now)) step_scan_.store(even_step);
        return sleep;
    }
    const std::vector<uint8_t> a = answer();
    if (check_long_frame(a).empty()) {
        // A meter's frame is no answer to a selection: a late one of the last read.
        drop_answer(a);
        if (Timed_Out(now)) step_scan_.store(even_step);
        return sleep;
    }
    if (is_single_ack(a)) {
        num_frame_read_ = 0;
        sec_add_next_step_ = even_step;
        step_scan_.store(124);
    } else if (std::string_view(reinterpret_cast<const char*>(a.data()), a.size()) == gw::kNoSlaveReply) {
        step_scan_.store(even_step);
    } else {
        // Several meters answered at once: look one digit deeper (there is
        // none below H, so H just tries its next value, and no meter of this
        // identification can be read).
        if (digit == 7) ++unreadable_selections_;
        step_scan_.store(digit < 7 ? even_step + 2 : even_step);
    }
    return sleep;
}

// The identification of the last meter read, as the secondary notification
// hands it: its digits read as hexadecimal.
uint32_t TMBusScanDecode::last_identification() const {
    std::lock_guard lock(slaves_mutex_);
    if (slaves_.empty()) return 0;
    return static_cast<uint32_t>(std::strtoul(slaves_.back().Secondary_Addresss.c_str(), nullptr, 16));
}

uint32_t TMBusScanDecode::step_read_answer(uint32_t now, bool /*secondary*/) {
    uint32_t sleep = kStepSleepMs;
    if (step_scan_.load() == 124) {
        if (!wait_pending_) use_data_timeout();
        if (!waited(now, kSecondaryWaitMs, sleep)) return sleep;
        send_frame(build_req_ud2(req_ud2_c_field(), kAddressSelected));
        step_scan_.store(125);
        return sleep;
    }
    const bool arrived = Answer_Arrived();
    if (!arrived && !Timed_Out(now)) return sleep;
    const std::vector<uint8_t> a = arrived ? answer() : std::vector<uint8_t>{};
    if (arrived && answer_to_other_request(a, std::nullopt)) {
        drop_answer(a);
        return sleep;
    }
    use_short_timeout();
    if (num_frame_read_ > 0 && (!arrived || !check_long_frame(a).empty())) {
        // A later frame of a meter already in the list did not come: the
        // meter stays with the frames read (searching deeper would find it again).
        complete_meter_ = false;
        notify_meter_read(static_cast<int>(last_identification()), kScanTypeSecondary);
        step_scan_.store(sec_add_next_step_);
    } else if (!arrived) {
        ++unreadable_selections_;
        step_scan_.store(sec_add_next_step_);
    } else if (!check_long_frame(a).empty()) {
        ++unreadable_selections_;
        // An unreadable answer is taken for a collision of meters that the
        // selection did not separate: search one digit deeper.
        sec_add_next_step_ = std::min(sec_add_next_step_ + 2, 122);
        step_scan_.store(sec_add_next_step_);
    } else if (read_data_answer(a) || num_frame_read_ >= cut_after_) {
        complete_meter_ = true;
        notify_meter_read(static_cast<int>(last_identification()), kScanTypeSecondary);
        step_scan_.store(sec_add_next_step_);
    } else {
        step_scan_.store(124);
    }
    return sleep;
}

// ---- Quick scan ---------------------------------------------------------------------------

// A quick turn: a step that moved on runs the next step at once; a step that
// waits for an answer sleeps until the answer wakes it or its time-out is due.
void TMBusScanDecode::run_quick_turn(const std::atomic<bool>& quit) {
    pacing_ = false;  // a later turn at the design's timing starts a new plan
    const uint32_t now = clock_.tick_ms();
    const int before = step_scan_.load();
    uint32_t sleep = step(now);
    if (step_scan_.load() != before || !in_scan_.load()) sleep = 0;
    else if (!Timed_Out(now)) sleep = std::min(ms_until_timed_out(now), kQuickTurnMaxSleepMs);
    if (sleep > 0) sleeper_.sleep_ms_or_answer(sleep, answer_signal_);
    event_run_.wait(quit);
}

uint32_t TMBusScanDecode::ms_until_timed_out(uint32_t now) const {
    const uint32_t elapsed = now - start_send_;
    const auto timeout = static_cast<uint32_t>(timeout_calc_);
    return elapsed > timeout ? 0 : timeout + 1 - elapsed;
}

// After step 4 chose how to read the next address, the quick scan first asks
// whether anyone is there.
void TMBusScanDecode::divert_to_probe() {
    design_timing_ = false;
    const int next = step_scan_.load();
    if (next != 5 && next != 7 && next != 9) return;
    quick_read_step_ = next;
    step_scan_.store(kStepQuickProbe);
}

uint32_t TMBusScanDecode::step_quick_probe(uint32_t now) {
    if (step_scan_.load() == kStepQuickProbe) {
        send_frame(build_snd_nke(static_cast<uint8_t>(id_dev_primary_)));
        step_scan_.store(kStepQuickProbeAnswer);
        return kStepSleepMs;
    }
    const bool arrived = Answer_Arrived();
    if (!arrived && !Timed_Out(now)) return kStepSleepMs;
    if (!arrived) {
        // Nobody within the window: the design's verdict on a silent address.
        notify(kNotifyDevice, id_dev_primary_, 0, kScanTypePrimary);
        step_scan_.store(4);
    } else if (is_single_ack(answer())) {
        // The probe was the SND_NKE the user asked for (with a reset, the
        // reset comes first and its SND_NKE after it, as in the design's scan).
        step_scan_.store(quick_read_step_ == 7 ? 9 : quick_read_step_);
    } else {
        // Several meters answered at once, or a garbled answer: someone is
        // there; read the address as the design's scan would.
        design_timing_ = true;
        step_scan_.store(quick_read_step_);
    }
    return kStepSleepMs;
}

// A lone acknowledge is never the answer to a data request: it is a late
// answer to an earlier probe or selection. The read waits on for its frame.
void TMBusScanDecode::drop_stray_acknowledge() {
    // Under the buffer's lock, so a frame arriving meanwhile is never dropped.
    std::lock_guard lock(answer_mutex_);
    if (answer_arrived_.load() && is_single_ack(std::span(ans_array_.data(), ans_len_))) answer_arrived_.store(false);
}

}  // namespace gatecraft::scan
