// The simulated radio module behind the converter's configuration channel.
#include "scan/sim_radio_module.h"

#include <algorithm>
#include <cstdlib>

#include "common/gateway_interface.h"

namespace gatecraft::scan {
namespace gw = gatecraft::gateway;

namespace {

// Copies each character of the text as one byte, so the reply constants and the "?" and "ERROR\r"
// answers can be returned as datagrams.
std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// True only when the datagram has exactly the text's length and every byte equals the matching
// character, so a longer datagram that merely starts with the command does not match.
bool is(std::span<const uint8_t> d, std::string_view s) {
    return d.size() == s.size() && std::equal(s.begin(), s.end(), d.begin(),
                                              [](char c, uint8_t b) { return static_cast<uint8_t>(c) == b; });
}

// Builds the key-table lookup key in the order keys_ uses: the four identification bytes least
// significant first, manufacturer low then high, version, device type; when the telegram's
// addresses do not read, the default-initialised array is returned as it is.
std::array<uint8_t, 8> application_address(std::span<const uint8_t> telegram) {
    std::array<uint8_t, 8> a{};
    const auto addresses = read_addresses(telegram);
    if (!addresses) return a;
    const auto& app = addresses->application;
    const auto id = static_cast<uint32_t>(app.identification);
    a = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id >> 16),
         static_cast<uint8_t>(id >> 24), static_cast<uint8_t>(app.manufacturer),
         static_cast<uint8_t>(app.manufacturer >> 8), app.version, app.device_type};
    return a;
}

}  // namespace

// The RadioCrafts configuration memory holds 256 bytes, one per address a configuration-block pair
// can name, since that address is a single byte.
SimRadioModule::SimRadioModule(TRadioModule module, SimRadioFaults faults)
    : module_(module), faults_(std::move(faults)), rc_configuration_(256, 0x00) {}

// Counts every module command, refused or not, and refuses only the one whose 0-based count equals
// refuse_command; with refuse_command 2 the third command is refused, and the default -1 never
// matches because the count starts at 0.
bool SimRadioModule::refused() { return module_commands_++ == faults_.refuse_command; }

// The checks run in order: silence first, then entering configuration mode (accepted at any time,
// and it stops receiving), then everything else only inside configuration mode; the module
// question is answered before the mute check and is not counted as a module command.
std::vector<std::vector<uint8_t>> SimRadioModule::feed(std::span<const uint8_t> d) {
    if (faults_.silent) return {};
    if (is(d, gw::kEnableConfigurationMode)) {
        configuration_mode_ = true;
        receiving_ = false;
        return {bytes_of(gw::kConfigurationEnabledReply)};
    }
    if (!configuration_mode_) return {};  // the converter ignores the rest outside configuration mode
    if (is(d, gw::kDisableConfigurationMode)) {
        if (faults_.ignore_disable) return {};
        configuration_mode_ = false;
        receiving_ = false;
        return {bytes_of(gw::kConfigurationDisabledReply)};
    }
    if (is(d, gw::kTypeRadioModule)) {
        if (!faults_.wrong_module_name.empty()) return {bytes_of(faults_.wrong_module_name)};
        return {bytes_of(module_ == TRadioModule::rmTelit ? gw::kRadioTelitReply : gw::kRadioRadioCraftsReply)};
    }
    // The count is of commands already made, so mute_from_command 0 silences every Telit and
    // RadioCrafts command.
    if (faults_.mute_from_command >= 0 && module_commands_ >= faults_.mute_from_command) return {};
    if (module_ == TRadioModule::rmTelit) return telit(std::string(d.begin(), d.end()));
    return radiocrafts(d);
}

// "+++" enters command mode, "ATSnnn=v\r" sets a register, "ATO\r" returns to
// receiving; "ATS460=5\r" stores the key of registers 461-468 and 470-485.
std::vector<std::vector<uint8_t>> SimRadioModule::telit(const std::string& text) {
    const std::vector<uint8_t> ok = bytes_of(gw::kTelitOk);
    const std::vector<uint8_t> error = bytes_of("ERROR\r");
    if (text == gw::kTelitEscape) {
        if (refused()) return {error};
        telit_command_mode_ = true;
        receiving_ = false;
        return {ok};
    }
    // Outside command mode, or without the closing carriage return, the answer is "ERROR\r" and
    // the command is not counted.
    if (!telit_command_mode_ || text.empty() || text.back() != '\r') return {error};
    if (refused()) return {error};
    if (text == "ATR\r") return {ok};
    if (text == "ATO\r") {
        telit_command_mode_ = false;
        receiving_ = true;
        return {ok};
    }
    int reg = 0;
    int value = 0;
    // Only a value of 0..255 is stored; a text that does not parse as a register and a value is
    // refused.
    if (std::sscanf(text.c_str(), "ATS%d=%d\r", &reg, &value) != 2 || value < 0 || value > 255) return {error};
    registers_[reg] = value;
    // Writing 5 to register 460 assembles the address from registers 461-468 in lookup order and
    // the key from the 16 registers starting at kTelitKeyRegister; registers never set read as 0
    // because operator[] inserts them.
    if (reg == 460 && value == 5) {
        std::array<uint8_t, 8> address{};
        // 461/462 manufacturer low/high, 463-466 identification, 467 version, 468 type
        static constexpr int kOrder[] = {463, 464, 465, 466, 461, 462, 467, 468};
        for (size_t i = 0; i < 8; ++i) address[i] = static_cast<uint8_t>(registers_[kOrder[i]]);
        WirelessKey key{};
        for (int i = 0; i < 16; ++i) key[static_cast<size_t>(i)] = static_cast<uint8_t>(registers_[gw::kTelitKeyRegister + i]);
        load_key(address, key);
    }
    return {ok};
}

// Single-byte commands answered with the prompt; the key-table commands take
// the entry number and then the entry's data in the following datagrams.
std::vector<std::vector<uint8_t>> SimRadioModule::radiocrafts(std::span<const uint8_t> d) {
    const std::vector<uint8_t> prompt{gw::kRadioCraftsPrompt};
    // An empty datagram gets no answer and leaves the expected step unchanged.
    if (d.empty()) return {};
    // What the previous command set decides how this datagram is read; each data step returns to
    // expecting a command, except the entry number, which moves on to its data step.
    switch (rc_expect_) {
        case RcExpect::config_block:
            // The block is read as (address, value) pairs; an odd last byte is ignored, so {0x05,
            // 0x10, 0x07} writes 0x10 at address 5 and drops 0x07.
            for (size_t i = 0; i + 1 < d.size(); i += 2) rc_configuration_[d[i]] = d[i + 1];
            rc_expect_ = RcExpect::command;
            return {prompt};
        case RcExpect::entry_index:
            rc_entry_ = d[0];
            // The command that opened the sequence picks the data step: address, key, or otherwise
            // the activate word.
            rc_expect_ = rc_command_ == gw::kRcKeyAddress ? RcExpect::entry_address
                         : rc_command_ == gw::kRcKeyValue ? RcExpect::entry_key
                                                          : RcExpect::activate_word;
            return {prompt};
        case RcExpect::entry_address: {
            rc_expect_ = RcExpect::command;
            // A wrong-sized address is answered "?" and the sequence is abandoned, since the step
            // was already reset to command.
            if (d.size() != 8) return {bytes_of("?")};
            std::array<uint8_t, 8> a{};
            std::copy_n(d.begin(), 8, a.begin());
            if (std::all_of(a.begin(), a.end(), [](uint8_t b) { return b == 0; })) {
                rc_addresses_.erase(rc_entry_);  // an erased entry
                rc_keys_.erase(rc_entry_);
            } else {
                rc_addresses_[rc_entry_] = a;
            }
            return {prompt};
        }
        case RcExpect::entry_key: {
            rc_expect_ = RcExpect::command;
            if (d.size() != 16) return {bytes_of("?")};
            WirelessKey k{};
            std::copy_n(d.begin(), 16, k.begin());
            rc_keys_[rc_entry_] = k;
            return {prompt};
        }
        case RcExpect::activate_word:
            rc_expect_ = RcExpect::command;
            // The key is loaded only when both the address and the key have been stored for this
            // entry; otherwise activation just answers the prompt.
            if (rc_addresses_.count(rc_entry_) && rc_keys_.count(rc_entry_))
                load_key(rc_addresses_[rc_entry_], rc_keys_[rc_entry_]);
            return {prompt};
        case RcExpect::command: break;
    }
    // A command must be a single byte, and each one counts towards the refusal and mute limits.
    if (d.size() != 1) return {bytes_of("?")};
    if (refused()) return {bytes_of("?")};
    // Remembered so that the following entry-number step knows which data to expect.
    rc_command_ = d[0];
    switch (d[0]) {
        case gw::kRcConfigMode: receiving_ = false; return {prompt};
        case gw::kRcReadConfiguration: {
            // The whole 256-byte memory goes back in one datagram with the prompt as its last
            // byte.
            std::vector<uint8_t> answer = rc_configuration_;
            answer.push_back(gw::kRadioCraftsPrompt);
            return {answer};
        }
        case gw::kRcMemoryConfiguration: rc_expect_ = RcExpect::config_block; return {prompt};
        case gw::kRcMemoryEnd: return {prompt};
        case gw::kRcKeyAddress:
        case gw::kRcKeyValue:
        case gw::kRcKeyActivate: rc_expect_ = RcExpect::entry_index; return {prompt};
        // Leaving configuration resumes forwarding and sends no reply.
        case gw::kRcExitConfig: receiving_ = true; return {};
        default: return {bytes_of("?")};
    }
}

// Loading again for the same address replaces the earlier key.
void SimRadioModule::load_key(const std::array<uint8_t, 8>& address, const WirelessKey& key) { keys_[address] = key; }

std::optional<std::vector<uint8_t>> SimRadioModule::forward(std::span<const uint8_t> telegram, uint8_t rssi) const {
    if (!receiving_ || faults_.silent || telegram.empty()) return std::nullopt;
    std::vector<uint8_t> out(telegram.begin(), telegram.end());
    const auto key = keys_.find(application_address(telegram));
    if (key != keys_.end()) decrypt_telegram(out, key->second);  // marked when the key fits
    // Telit keeps the L field and appends 0x00 before the signal byte; RadioCrafts appends only
    // the signal byte and raises L by one, so a telegram with L 0x2C goes out with L 0x2D.
    if (module_ == TRadioModule::rmTelit) {
        out.push_back(0x00);
    } else {
        out[0] = static_cast<uint8_t>(out[0] + 1);  // the L field counts the signal byte
    }
    out.push_back(rssi);
    return out;
}

}  // namespace gatecraft::scan
