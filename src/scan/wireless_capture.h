// The wireless capture: switches the converter into configuration mode, sets
// its radio module (Telit by AT commands, RadioCrafts by byte commands) up for
// the chosen mode and channel, listens to the telegrams the module forwards,
// loads meter keys into the module, and leaves configuration mode at the end.
//
// It runs on the scan engine's worker, channel and time-outs: the engine calls
// step(now) while MBusType is mtWireless and hands over every datagram while
// reception is on. Threads: the worker steps, the channel's listener thread
// takes telegrams in, the window starts the capture, inserts keys and reads
// the meter list. The meter list has its own lock; the notification gets a
// copy of the meter, made under that lock and handed over outside it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/text_source.h"
#include "scan/scan_engine.h"
#include "scan/wmbus_slave.h"
#include "scan/wmbus_telegram.h"

namespace gatecraft::scan {

// wMBusMode values.
inline constexpr int kModeS = 1;
inline constexpr int kModeT = 5;
inline constexpr int kModeN1 = 15;
inline constexpr int kModeN2 = 17;
inline constexpr int kModeC = 11;

// Steps callers and tests name.
inline constexpr int kStepTelitSetup = 100;
inline constexpr int kStepTelitResume = 132;   // "ATO\r", then reception on
inline constexpr int kStepTelitListening = 134;
inline constexpr int kStepTelitKeyLoading = 200;
inline constexpr int kStepRcSetup = 300;
inline constexpr int kStepRcExit = 318;
inline constexpr int kStepRcListening = 320;
inline constexpr int kStepRcKeyLoading = 400;
inline constexpr int kStepWirelessEnding = 500;

// The window's notification after every telegram taken in: the meter's
// position in the list and a copy of it (listener thread).
using WirelessNotify = std::function<void(int index, const TSlave_wMBus& meter)>;

// How far the capture has got, as data: the scan window and wmbus-listen word
// it in their own way.
enum class CapturePhase : uint8_t { idle, setup, listening, key_loading, ending };
struct CaptureProgress {
    CapturePhase phase = CapturePhase::idle;
    int done = 0;   // commands of the set-up or of the key loading sent so far
    int total = 0;  // commands it takes in all; 0 while the module is not named yet
    bool list_full = false;  // telegrams of further meters were left out (kMostMetersHeard)
};

// Why a capture ended otherwise than asked.
enum class CaptureFailure : uint8_t {
    none,
    channel,            // the capture's port could not be opened (channel_error() says why)
    no_analyzer,        // the converter or its module did not answer the set-up as it should
    key_not_confirmed,  // the module did not confirm a key being loaded
};

// The last key given to the module, and whether the module took it.
enum class KeyLoadState : uint8_t { none, loading, loaded, failed, interrupted };
struct KeyLoad {
    int meter = -1;  // position in the meter list
    KeyLoadState state = KeyLoadState::none;
};

// Texts of the capture's progress and failures.
inline constexpr int kTextSetupProgress = 864;    // "Setting up the radio module: "
inline constexpr int kTextKeyProgress = 865;      // "Loading the key into the radio module: "
inline constexpr int kTextMeterListFull = 866;
inline constexpr int kTextCapturePortError = 867; // "The capture's port could not be opened: "

// The progress as the scan window shows it: "Setting up the radio module:
// 40 / 197 (20 %)", the key loading alike, and a word when the list is full;
// empty while listening with room in the list.
std::string capture_progress_text(const CaptureProgress& progress, const TextSource& texts);

// Commands of the set-up and of a key loading, for the progress.
inline constexpr int kSetupStartCommands = 2;  // configuration mode, module question
inline constexpr int kRcErasedEntries = 63;
inline constexpr int kRcSetupCommands = 5 + 3 * kRcErasedEntries + 1;
inline constexpr int kTelitKeyCommands = 1 + 8 + 16 + 1 + 1;  // "+++", address, key, store, "ATO"
inline constexpr int kRcKeyCommands = 11;
int telit_setup_commands(int wmbus_mode);

// The 16-byte configuration block of a RadioCrafts module for a mode.
std::array<uint8_t, 16> radiocrafts_configuration_block(int wmbus_mode);

class TWirelessCapture : public WirelessStepper {
public:
    explicit TWirelessCapture(TMBusScanDecode& engine);

    // False while a scan or capture runs. `Port`: the local port and the
    // converter's port of the configuration channel.
    bool Start_Scan_Wireless(TSelectHard SelHard, const std::string& IP_COM, uint16_t Port, int wMBus_Mode,
                             int wMBus_Radio_Channel, bool RemoteTimeout, WirelessNotify Proc_Wireless,
                             bool FromDLL = false);
    // Accepted only while listening; then the key goes into the module.
    bool Insert_Wireless_Key(int Index, const WirelessKey& Key);

    // The meters heard, guarded: a copy, a guarded visit, or clearing (the
    // window clears the list before a new capture).
    std::vector<TSlave_wMBus> wMBus_Slave_List() const;
    void with_meters(const std::function<void(std::vector<TSlave_wMBus>&)>& visit);
    void Clear_Meter_List();
    // The window's check boxes: the meter's flag (variable -1) or one of its
    // variables' flags. Positions outside the list change nothing.
    void Set_wMBus_Enable(int meter, int variable, bool enable);

    TRadioModule RadioModule() const { return radio_module_.load(); }
    bool listening() const;
    int Index_RadioCrafts_Position_Used() const;

    CaptureProgress progress() const;
    CaptureFailure failure() const { return failure_.load(); }
    KeyLoad key_load() const;

    // WirelessStepper
    uint32_t step(uint32_t now) override;
    bool reception_on() const override { return receive_.load(); }
    void on_telegram(std::span<const uint8_t> datagram) override;
    // Telegrams the module forwarded before reception was switched off keep
    // arriving for a moment, and a busy site's telegrams arrive around every
    // reply of the set-up and key loading; no reply of the converter or the
    // named module has a telegram's length by that module's rule, so a
    // telegram never replaces the reply a step waits for, nor is lost.
    bool takes_datagram(std::span<const uint8_t> datagram) const override;

private:
    void step_start(uint32_t now);
    void step_telit(uint32_t now);
    void step_telit_keys(uint32_t now);
    void step_radiocrafts(uint32_t now);
    void step_radiocrafts_keys(uint32_t now);
    void step_end(uint32_t now);

    // Sending with its time-out (Add_TimeOut + extra ms).
    void send_text(const std::string& text, int extra_ms = 1000);
    void send_bytes(std::vector<uint8_t> bytes, int extra_ms = 1000);
    // Waiting for an exact reply: true when it came; on another reply or the
    // time-out the capture fails (FResult 2, ending).
    bool expect(uint32_t now, std::string_view reply);
    bool expect_prompt_first(uint32_t now);
    bool any_reply_or_timeout(uint32_t now) const;
    void fail();
    int next_step() const;
    // Reception on again after the set-up or a key loading: the key, if one
    // was loading, is confirmed.
    void resume_reception();
    void set_key_state(KeyLoadState state);

    TMBusScanDecode& engine_;
    std::atomic<TRadioModule> radio_module_{TRadioModule::rmTelit};
    std::atomic<bool> module_known_{false};  // the converter named its module
    std::atomic<bool> receive_{false};  // Wireless_Receive_Message
    std::atomic<CaptureFailure> failure_{CaptureFailure::none};
    std::atomic<int> commands_sent_{0};    // since the set-up or the key loading began
    std::atomic<int> setup_total_{0};      // once the module is named
    std::atomic<bool> key_loading_{false};
    std::atomic<int> key_meter_{-1};
    std::atomic<KeyLoadState> key_state_{KeyLoadState::none};
    std::atomic<bool> list_full_{false};

    // Capture state, guarded by state_mutex_ (worker's step, window's key insert).
    mutable std::mutex state_mutex_;
    int wmbus_mode_ = kModeT;
    int radio_channel_ = 0;
    uint16_t port_wireless_ = 0;
    WirelessKey wireless_key_{};
    std::array<uint8_t, 8> key_address_{};  // ALA of the keyed meter: ID (LSB first), M lo, M hi, ver, type
    int wireless_key_index_ = -1;
    int index_key_send_ = 0;
    int erase_position_ = 0;
    int position_used_ = 1;
    int key_table_index_ = 0;  // RadioCrafts entry of the keyed meter

    mutable std::mutex meters_mutex_;
    std::vector<TSlave_wMBus> meters_;
    WirelessNotify notify_;
};

// Creates the capture on `engine` (which owns it) and returns it.
TWirelessCapture& attach_wireless_capture(TMBusScanDecode& engine);

}  // namespace gatecraft::scan
