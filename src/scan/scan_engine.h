// The scan engine: finds the meters of a wired M-Bus through the converter's
// analyzer mode (primary scan or secondary wildcard search), reads their
// answers into the slave list, and hosts the wireless capture, which shares
// its worker, channel, time-outs and commands to the converter.
//
// The engine is a state machine on a numeric step (`Step_Scan`). The worker
// calls step(now) once per turn; step() returns how long to sleep before the
// next turn: 40 ms while scanning, or the rest of a fixed bus wait (500 ms in
// the primary scan, 800 ms in the secondary search) when a request is waiting
// to go out. A wait is therefore a state plus a deadline, never a sleep inside
// a step, and tests run whole scans in virtual time.
//
// Threads: the window (or the command line) calls Start_Scan, Stop_Scan,
// Abort_Scan and reads the flags; the worker runs step(); the channel's
// listener thread calls on_datagram(). Flags are atomics, the answer buffer
// and the slave list are guarded by their own locks.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scan/mbus_records.h"
#include "scan/scan_transport.h"

namespace gatecraft::scan {

enum class TScanType : uint8_t { saPrimaryAddress, saSecondaryAddress };
enum class TSelectHard : uint8_t { shEthernet, shSerial };
enum class TMBusType : uint8_t { mtWired, mtWireless };

// FResult values.
inline constexpr int kResultNone = -1;          // no scan yet
inline constexpr int kResultOk = 1;             // ended normally
inline constexpr int kResultNoAnalyzer = 2;     // "Error! Device Analyzer not found"
// The secondary search stopped early, with the meters read so far: the
// converter kept acknowledging selections from which no meter could be read,
// or the gateway's number of meters was reached.
inline constexpr int kResultUnreadableSelections = 3;
inline constexpr int kResultMeterLimit = 4;

// Notification kinds and scan types.
inline constexpr int kNotifyStart = 1;
inline constexpr int kNotifyDevice = 2;
inline constexpr int kNotifyEnd = 3;
// A meter whose later frame did not come: it is kept with the frames read.
// Value as for kind 2, found: the number of frames read.
inline constexpr int kNotifyIncomplete = 4;
inline constexpr int kScanTypePrimary = 1;
inline constexpr int kScanTypeSecondary = 2;

// Fixed values of the exchange.
inline constexpr int kHighestPrimaryAddress = 250;
inline constexpr size_t kAnswerBufferSize = 2048;   // a longer datagram is dropped
inline constexpr size_t kSocketReceiveBuffer = 8192;
// A busy site's radio delivers hundreds of telegrams a second: the capture's
// socket holds a few seconds of them, so a busy machine loses none.
inline constexpr size_t kWirelessReceiveBuffer = 1 << 20;
inline constexpr uint32_t kStepSleepMs = 40;        // between turns while scanning
inline constexpr uint32_t kIdleSleepMs = 10;        // between turns while idle
inline constexpr uint32_t kPrimaryWaitMs = 500;     // before each request of a primary scan
inline constexpr uint32_t kSecondaryWaitMs = 800;   // before each request of a secondary search
inline constexpr int kAnswerAllowanceMs = 400;
inline constexpr int kShortExchangeBits = 330000;
inline constexpr int kDataReadBits = 3245000;
inline constexpr int kControlTimeoutMs = 1000;
inline constexpr int kRemoteTimeoutMs = 10000;
inline constexpr int kDisableAnalyzerAttempts = 3;
// Bounds of the secondary search against a converter that acknowledges
// selections no meter answers: acknowledged selections in a row from which
// no meter could be read (at about 1.8 s each the search ends within two
// minutes), and the meters a gateway holds.
inline constexpr int kUnreadableSelectionsLimit = 50;
inline constexpr size_t kGatewayMeterLimit = 250;

// Steps of the wired state machine that callers and tests name.
inline constexpr int kStepEnableAnalyzer = 0;
inline constexpr int kStepEnding = 200;
inline constexpr int kStepPrimaryStart = 2;
inline constexpr int kStepSecondaryStart = 100;

// The quick scan (line timing): the same steps as the design's scan without
// its fixed waits, every acknowledged request timed out after the line's
// answer window, and the worker woken by the answer. A primary address is
// first probed with SND_NKE (steps 400, 401); only one that answers is read
// with the design's steps 5 to 10 (an acknowledge at line timing; anything
// else, a collision, with the design's timing).
inline constexpr int kStepQuickProbe = 400;
inline constexpr int kStepQuickProbeAnswer = 401;
// The longest a quick turn sleeps, so that stop and abort are seen soon even
// while a long data time-out runs.
inline constexpr uint32_t kQuickTurnMaxSleepMs = 250;

// The window's slave-list notification: kind, value, found, scan type.
using SlaveListNotify = std::function<void(int kind, int value, int found, int scan_type)>;

// The addresses a primary scan probes. The window always scans 0-250; the
// command line lets an installer narrow it.
struct PrimaryRange {
    int first = 0;
    int last = kHighestPrimaryAddress;
};

// How far a wired scan has got, for the window's and the command line's
// progress: the address being probed of the primary range, or the digits of
// the identification fixed so far by the secondary search (-1: wildcard).
struct ScanProgress {
    bool running = false;
    bool secondary = false;
    int address = 0;          // primary: the address being probed
    PrimaryRange range;       // primary: the addresses probed
    std::array<int, 8> digits{-1, -1, -1, -1, -1, -1, -1, -1};
    size_t meters_found = 0;

    // Primary: addresses probed (or being probed) and their number.
    int addresses_done() const { return address < range.first ? 0 : address - range.first + 1; }
    int addresses_total() const { return range.last - range.first + 1; }
    // Secondary: the digit being explored, 1 (most significant) to 8; 0 before the first.
    int digit() const;
};

// A manual-reset event the worker blocks on while the scan window is closed.
class RunEvent {
public:
    void set();
    void reset();
    bool is_set() const;
    // Returns when the event is set or `quit` is true (after notify_quit()).
    void wait(const std::atomic<bool>& quit);
    void notify_quit();

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool set_ = false;
};

class TMBusScanDecode;

// The wireless half of the engine (capture through the radio module). The
// engine owns it, runs its step while MBusType is mtWireless and hands it the
// datagrams while radio reception is on. It uses the engine's shared pieces
// (Send_Command, Timed_Out, the answer, FResult, Count_Disable_Analyzer...).
class WirelessStepper {
public:
    virtual ~WirelessStepper() = default;
    // One turn of the capture's state machine; returns the ms to sleep
    // before the next turn (normally kStepSleepMs).
    virtual uint32_t step(uint32_t now) = 0;
    // True while telegram reception is on.
    virtual bool reception_on() const = 0;
    // A datagram received while reception is on (listener thread).
    virtual void on_telegram(std::span<const uint8_t> datagram) = 0;
    // Whether a datagram goes to on_telegram rather than into the answer:
    // while reception is on, and for telegrams still in flight after it was
    // switched off, which are never the module's reply.
    virtual bool takes_datagram(std::span<const uint8_t> datagram) const { return reception_on(); }
};

// Time-out test of a request sent at `start` with `timeout` ms allowed, on a
// tick counter that wraps at 32 bits. The elapsed time is taken modulo 2^32,
// so a request sent just before the wrap times out exactly `timeout` ms later.
bool tick_timed_out(uint32_t now, uint32_t start, uint32_t timeout);

// Time-outs of the exchanges (integer division, as the bus timing has it).
int short_exchange_timeout(int baudrate, int add_timeout);
int data_read_timeout(int baudrate, int add_timeout);
int control_command_timeout(int add_timeout);

class TMBusScanDecode {
public:
    TMBusScanDecode(TickClock& clock, Sleeper& sleeper, DatagramChannel& channel);
    ~TMBusScanDecode();
    TMBusScanDecode(const TMBusScanDecode&) = delete;
    TMBusScanDecode& operator=(const TMBusScanDecode&) = delete;

    // ---- The window's interface ---------------------------------------------
    // False, changing nothing, while a scan runs. `Par`: 0 none, 1 even, 2 odd.
    // `AppResetByte` -1: application reset without data byte.
    bool Start_Scan(TScanType ScanT, TSelectHard SelHard, const std::string& IP_COM, int Baud, int Par,
                    bool AppReset, bool SNDNKE, int CutAfter, bool FixCField, uint8_t FixCFieldValue,
                    bool RemoteTimeout, int AppResetByte, SlaveListNotify Proc_Slave_List,
                    PrimaryRange range = {});
    // The quick scan for the next Start_Scan (off: the design's timing).
    // False, changing nothing, while a scan runs.
    bool Set_Quick_Scan(bool quick);
    bool Quick_Scan() const { return quick_requested_.load(); }
    void Stop_Scan() { stop_scan_.store(true); }
    void Abort_Scan() { abort_scan_.store(true); }
    bool FInScan() const { return in_scan_.load(); }
    int FResult() const { return result_.load(); }
    // How far the running (or last) wired scan has got.
    ScanProgress Progress() const;
    // The window's closing: the worker stops turning (a converter left in
    // analyzer mode stays so).
    void Clear_FInScan() { in_scan_.store(false); }
    RunEvent& Event_Run() { return event_run_; }

    // The wired slave list, guarded: a copy, a guarded visit, or clearing.
    std::vector<TSlave_MBus> MBus_Slave_List() const;
    void with_slave_list(const std::function<void(std::vector<TSlave_MBus>&)>& visit);
    void Clear_Slave_List();

    // ---- The worker -----------------------------------------------------------
    // One turn of the running state machine (wired or wireless) at tick `now`;
    // returns the ms to sleep before the next turn. Nothing happens while idle.
    uint32_t step(uint32_t now);
    // One turn of the worker loop: a step and its sleep while scanning (the
    // sleep shortened by what the step took and by a late wake-up), the idle
    // sleep otherwise, then the wait for Event_Run.
    void run_turn(const std::atomic<bool>& quit);
    // The worker's life: turns until `quit`.
    void run(const std::atomic<bool>& quit);

    // ---- The listener thread ----------------------------------------------------
    // Every datagram received: copied into the answer buffer (or handed to the
    // wireless capture while reception is on). Longer than 2048 bytes: dropped.
    void on_datagram(std::span<const uint8_t> datagram);

    // ---- Shared with the wireless capture ---------------------------------------
    void set_wireless(std::unique_ptr<WirelessStepper> wireless);
    WirelessStepper* wireless() const { return wireless_.get(); }
    // Starts an activity of `type`: false while one runs; otherwise stores the
    // address and remote time-out, opens the channel on `local_port`, sets
    // Step_Scan 0, clears stop and abort and sets FInScan.
    bool begin_activity(TMBusType type, const std::string& ip, uint16_t local_port, bool remote_timeout);
    // Ends an activity (steps 203 and 503): closes the channel, clears FInScan.
    void end_activity();
    // Why the channel did not open at the last begin_activity (the socket's
    // own words); empty when it opened.
    std::string channel_error() const;

    void Send_Command(std::string_view cmd, uint16_t port);
    void Send_Command(uint16_t port);  // sends Req_Array
    void set_Req_Array(std::vector<uint8_t> bytes) { req_array_ = std::move(bytes); }
    const std::vector<uint8_t>& Req_Array() const { return req_array_; }

    bool Answer_Arrived() const { return answer_arrived_.load(); }
    std::vector<uint8_t> answer() const;  // copy of Ans_Array[0, Ans_Len)
    bool answer_equals(std::string_view expected) const;

    bool Timed_Out(uint32_t now) const;
    void set_TimeOut_Calc(int ms) { timeout_calc_ = ms; }
    int TimeOut_Calc() const { return timeout_calc_; }
    int Add_TimeOut() const { return add_timeout_; }
    uint32_t Start_Send() const { return start_send_; }

    int Step_Scan() const { return step_scan_.load(); }
    void set_Step_Scan(int step) { step_scan_.store(step); }
    void set_FResult(int result) { result_.store(result); }
    bool FStopScan() const { return stop_scan_.load(); }
    bool FAbortScan() const { return abort_scan_.load(); }
    void clear_stop_and_abort() { stop_scan_.store(false); abort_scan_.store(false); }
    int Count_Disable_Analyzer() const { return count_disable_analyzer_; }
    void set_Count_Disable_Analyzer(int count) { count_disable_analyzer_ = count; }
    TMBusType MBusType() const { return mbus_type_.load(); }
    const std::string& IP_Address() const { return ip_address_; }

    // A pending fixed wait before a request: true once `wait_ms` have passed
    // since the step first asked (then the request goes out); otherwise
    // `sleep` is the rest of the wait.
    bool waited(uint32_t now, uint32_t wait_ms, uint32_t& sleep);

    // ---- Observed by tests -------------------------------------------------------
    int ID_Dev_Primary() const { return id_dev_primary_; }
    int Num_Frame_Read() const { return num_frame_read_; }
    std::array<int, 8> secondary_digits() const { return index_; }

private:
    uint32_t step_wired(uint32_t now);
    uint32_t step_start_and_end(uint32_t now);
    uint32_t step_primary(uint32_t now);
    uint32_t step_secondary(uint32_t now);
    uint32_t step_secondary_digit(uint32_t now, int digit, bool answer_step);
    uint32_t step_read_answer(uint32_t now, bool secondary);
    // The quick scan's pieces.
    bool quick_timing() const { return quick_ && !design_timing_; }
    void run_quick_turn(const std::atomic<bool>& quit);
    uint32_t ms_until_timed_out(uint32_t now) const;
    uint32_t step_quick_probe(uint32_t now);
    void divert_to_probe();
    void drop_stray_acknowledge();

    void notify(int kind, int value, int found, int scan_type);
    void notify_meter_read(int value, int scan_type);
    bool answer_to_other_request(const std::vector<uint8_t>& answer, std::optional<uint8_t> polled) const;
    void drop_answer(const std::vector<uint8_t>& seen);
    bool search_bounded();
    uint32_t last_identification() const;
    void send_frame(std::vector<uint8_t> frame);
    bool read_data_answer(const std::vector<uint8_t>& answer);
    uint8_t reset_and_selection_c_field() const;
    uint8_t req_ud2_c_field() const;
    void use_short_timeout();
    void use_data_timeout();
    void use_control_timeout();

    TickClock& clock_;
    Sleeper& sleeper_;
    DatagramChannel& channel_;
    std::unique_ptr<WirelessStepper> wireless_;
    RunEvent event_run_;

    // Control flags.
    std::atomic<bool> in_scan_{false};
    std::atomic<bool> stop_scan_{false};
    std::atomic<bool> abort_scan_{false};
    std::atomic<int> result_{kResultNone};

    // Settings of the current scan (written by Start_Scan while idle).
    TScanType scan_type_ = TScanType::saPrimaryAddress;
    TSelectHard select_hardware_ = TSelectHard::shEthernet;
    std::string ip_address_;
    std::string channel_error_;  // guarded by step_mutex_
    int baudrate_ = 2400;
    int parity_ = 1;
    bool app_reset_ = false;
    int app_reset_byte_ = -1;
    bool snd_nke_ = false;
    int cut_after_ = 0;
    bool fix_c_field_ = false;
    uint8_t fix_c_field_value_ = 0;
    int add_timeout_ = 0;
    std::atomic<TMBusType> mbus_type_{TMBusType::mtWired};
    PrimaryRange range_;
    SlaveListNotify update_slave_list_;
    std::atomic<bool> quick_requested_{false};
    bool quick_ = false;          // this scan's timing, fixed by Start_Scan

    // Exchange state.
    std::atomic<int> step_scan_{0};
    std::vector<uint8_t> req_array_;
    mutable std::mutex answer_mutex_;
    std::array<uint8_t, kAnswerBufferSize> ans_array_{};
    size_t ans_len_ = 0;
    std::atomic<bool> answer_arrived_{false};
    // Wired: datagrams that came after the answer being looked at, oldest first.
    static constexpr size_t kLaterDatagrams = 8;
    std::deque<std::vector<uint8_t>> later_;
    uint32_t start_send_ = 0;
    int timeout_calc_ = 0;
    bool wait_pending_ = false;
    uint32_t wait_started_ = 0;
    // The worker's plan: when the next turn is due (run_turn()).
    bool pacing_ = false;
    uint32_t planned_turn_ = 0;
    // The time of the turn being stepped (worker thread only).
    bool in_step_ = false;
    uint32_t step_now_ = 0;

    // Wired scan state.
    int id_dev_primary_ = -1;
    int num_frame_read_ = 0;
    size_t index_device_ = 0;
    std::array<int, 8> index_{-1, -1, -1, -1, -1, -1, -1, -1};  // Index_A .. Index_H
    int sec_add_next_step_ = 108;
    int count_disable_analyzer_ = 0;
    bool enable_send_in_last_step_ = false;
    int type_to_send_in_last_step_ = 0;
    int unreadable_selections_ = 0;  // acknowledged in a row, no meter read
    bool complete_meter_ = true;     // the meter just read sent all its frames
    // Quick scan: the design's step that reads the probed address, and
    // whether it runs with the design's timing (after a collision).
    int quick_read_step_ = 9;
    bool design_timing_ = false;
    AnswerSignal answer_signal_;

    // Serialises a step with Start_Scan, so settings never change under a turn.
    mutable std::mutex step_mutex_;

    mutable std::mutex slaves_mutex_;
    std::vector<TSlave_MBus> slaves_;
};

}  // namespace gatecraft::scan
