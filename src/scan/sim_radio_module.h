// The converter's configuration channel with its radio module, as the
// simulated gateway and the capture's tests play it: configuration mode, the
// module question, the Telit AT commands or the RadioCrafts byte commands with
// their replies, the module's key table, and the forwarding of telegrams heard
// (with the module's trailer; encrypted ones delivered decrypted and marked
// once their meter's key is loaded).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "scan/wmbus_crypto.h"
#include "scan/wmbus_telegram.h"

namespace gatecraft::scan {

struct SimRadioFaults {
    bool silent = false;             // answers nothing at all
    std::string wrong_module_name;   // names this module instead (e.g. "\n\rAMBER\n\r")
    int refuse_command = -1;         // the Nth module command (0-based) is answered "ERROR\r" / "?"
    bool ignore_disable = false;     // never confirms leaving configuration mode
    int mute_from_command = -1;      // from the Nth module command (0-based) on, answers nothing
};

class SimRadioModule {
public:
    explicit SimRadioModule(TRadioModule module, SimRadioFaults faults = {});

    // One datagram from the PC; returns the reply datagrams.
    std::vector<std::vector<uint8_t>> feed(std::span<const uint8_t> datagram);

    // A telegram heard (L field first, no trailer): the datagram the converter
    // forwards, or nothing while the module is not receiving.
    std::optional<std::vector<uint8_t>> forward(std::span<const uint8_t> telegram, uint8_t rssi_byte) const;

    bool configuration_mode() const { return configuration_mode_; }
    bool receiving() const { return receiving_; }
    TRadioModule module() const { return module_; }
    size_t keys_loaded() const { return keys_.size(); }
    int module_commands() const { return module_commands_; }
    const std::map<int, int>& telit_registers() const { return registers_; }
    const std::vector<uint8_t>& radiocrafts_configuration() const { return rc_configuration_; }

private:
    std::vector<std::vector<uint8_t>> telit(const std::string& text);
    std::vector<std::vector<uint8_t>> radiocrafts(std::span<const uint8_t> bytes);
    void load_key(const std::array<uint8_t, 8>& address, const WirelessKey& key);
    bool refused();

    TRadioModule module_;
    SimRadioFaults faults_;
    bool configuration_mode_ = false;
    bool receiving_ = false;
    bool telit_command_mode_ = false;
    std::map<int, int> registers_;
    // RadioCrafts: what the next datagram carries after a command.
    enum class RcExpect : uint8_t { command, config_block, entry_index, entry_address, entry_key, activate_word };
    RcExpect rc_expect_ = RcExpect::command;
    uint8_t rc_command_ = 0;
    int rc_entry_ = 0;
    std::vector<uint8_t> rc_configuration_;
    std::map<int, std::array<uint8_t, 8>> rc_addresses_;
    std::map<int, WirelessKey> rc_keys_;
    int module_commands_ = 0;
    // Keys by the meter's application-layer address (ID LSB first, M lo, M hi, version, type).
    std::map<std::array<uint8_t, 8>, WirelessKey> keys_;
};

}  // namespace gatecraft::scan
