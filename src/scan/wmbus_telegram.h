// Wireless M-Bus telegrams as the radio module forwards them: the length rule
// of each module, the link- and application-layer addresses, the signal
// strength, which telegrams are readable and where their records start, and
// the taking in of one telegram into the list of meters heard.
//
//   0 L | 1 C | 2-3 manufacturer | 4-7 identification | 8 version |
//   9 device type | 10 CI | ... | module trailer (Telit 2 bytes, RadioCrafts
//   1 byte; the last byte is the signal strength)
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "scan/record_decoder.h"
#include "scan/wmbus_crypto.h"
#include "scan/wmbus_slave.h"

namespace gatecraft::scan {

enum class TRadioModule : uint8_t { rmTelit, rmRadioCrafts };

// Bytes the module adds after the telegram.
size_t module_trailer_size(TRadioModule module);

// A datagram is a telegram when its length is the L field plus 1 (RadioCrafts,
// whose L field counts its signal byte) or plus 3 (Telit).
bool is_module_telegram(std::span<const uint8_t> datagram, TRadioModule module);

// The module's signal byte as a signed strength: Telit -r-2, RadioCrafts
// r (signed) / 2 + 1, both held as signed 8-bit values.
int8_t module_rssi(uint8_t r, TRadioModule module);

struct WirelessAddress {
    uint16_t manufacturer = 0;
    std::string manufacturer_letters;
    int32_t identification = 0;  // BCD digits as sent, least significant byte first
    uint8_t version = 0;
    uint8_t device_type = 0;

    bool operator==(const WirelessAddress&) const = default;
};

struct TelegramAddresses {
    uint8_t c_field = 0;
    uint8_t ci = 0;
    WirelessAddress link;
    WirelessAddress application;  // the link address behind CI 7A, 8C and 8D
};

// Reads the addresses of a telegram (L field first, no trailer); nothing when
// the telegram is too short to hold them.
std::optional<TelegramAddresses> read_addresses(std::span<const uint8_t> telegram);

// Whether a telegram is readable and where its records lie (byte positions
// in the telegram; `records_end` is one past the last record byte).
struct Readability {
    bool readable = false;
    size_t records_begin = 0;
    size_t records_end = 0;
};
Readability readable_records(std::span<const uint8_t> telegram);

// Eight identification digits of an address ("12345678").
std::string identification_text(int32_t identification);

// The most meters a list of meters heard holds. A site's radio range holds
// some hundreds at most, of which a gateway takes 32; past this the list stops
// growing, so that a flood of made-up identifications can neither exhaust the
// memory nor lengthen each telegram's look-up. Meters already listed are still
// updated.
inline constexpr size_t kMostMetersHeard = 1000;

// What the capture made of one datagram.
enum class TakeIn : uint8_t {
    dropped_length,  // not a telegram of this module (or too short for its addresses)
    dropped_list_full,  // a meter not listed while the list holds kMostMetersHeard
    dropped_mode7,   // mode 7 decryption failed: the meter is left unchanged
    encrypted,       // the meter is marked encrypted, no variables
    decoded,         // records decoded into the meter's variables
};

struct TakeInResult {
    TakeIn outcome = TakeIn::dropped_length;
    size_t index = 0;  // the meter's position in the list (not for dropped_length)
    bool created = false;
    DecryptOutcome decryption = DecryptOutcome::not_encrypted_here;
    RecordListResult records;
};

// Takes one datagram of the module into `meters`: finds or appends the meter
// by its application-layer address (a new meter only while the list holds
// fewer than kMostMetersHeard), decrypts with the meter's key when one was
// entered, and replaces its variables with the records of a readable telegram
// (idle fillers kept as entries that are not real variables).
TakeInResult take_in_telegram(std::span<const uint8_t> datagram, TRadioModule module,
                              std::vector<TSlave_wMBus>& meters, std::chrono::system_clock::time_point now,
                              const DecodeOptions& options = {.wireless = true});

}  // namespace gatecraft::scan
