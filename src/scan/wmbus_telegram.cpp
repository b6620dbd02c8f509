// Reception of wireless telegrams: module framing, addresses, readability and
// the meter list update done for every telegram while the capture listens.
#include "scan/wmbus_telegram.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "scan/wired_frame.h"

namespace gatecraft::scan {
namespace {

bool marked_at(std::span<const uint8_t> t, size_t at) {
    return at + 1 < t.size() && t[at] == 0x2F && t[at + 1] == 0x2F;
}

// "mode 0, or mode 5 and marked": the mode is the low four bits of the
// configuration word's high byte.
Readability by_mode(std::span<const uint8_t> t, size_t mode_byte, size_t records) {
    if (mode_byte >= t.size()) return {};
    const unsigned mode = t[mode_byte] & 0x0F;
    const bool readable = mode == 0 || (mode == 5 && marked_at(t, records));
    return {readable, records, t.size()};
}

Readability always(std::span<const uint8_t> t, size_t records) { return {records <= t.size(), records, t.size()}; }

Readability when_marked(std::span<const uint8_t> t, size_t records) {
    return {marked_at(t, records), records, t.size()};
}

// Behind an extended link layer the inner CI is at `inner`; its transport
// header ends where the table of readable telegrams says.
Readability behind_ell(std::span<const uint8_t> t, size_t inner) {
    if (inner >= t.size()) return {};
    const size_t d = inner - 13;  // 0 behind a short ELL, 6 behind a long one
    switch (t[inner]) {
        case 0x78: return always(t, 14 + d);
        case 0x7A: return by_mode(t, 17 + d, 18 + d);
        case 0x72: return by_mode(t, 25 + d, 26 + d);
        case 0x90: {
            if (t.size() < 15) return {};
            const size_t afll = t[14];
            // Records follow the transport header behind the layer; the module
            // delivers a long (72) one marked too, 8 bytes further on.
            const bool long_header = d == 0 && 15 + afll < t.size() && t[15 + afll] == 0x72;
            const size_t records = (long_header ? 29 : 21) + afll;
            if (d == 0) return when_marked(t, records);
            return {marked_at(t, records), t.size(), t.size()};  // readable, nothing decoded
        }
        default: return {};
    }
}

WirelessAddress address_at(std::span<const uint8_t> t, size_t manufacturer, size_t identification,
                           size_t version) {
    WirelessAddress a;
    a.manufacturer = static_cast<uint16_t>(t[manufacturer] | (t[manufacturer + 1] << 8));
    a.manufacturer_letters = manufacturer_letters(a.manufacturer);
    a.identification = static_cast<int32_t>(uint32_t{t[identification]} | (uint32_t{t[identification + 1]} << 8) |
                                            (uint32_t{t[identification + 2]} << 16) |
                                            (uint32_t{t[identification + 3]} << 24));
    a.version = t[version];
    a.device_type = t[version + 1];
    return a;
}

bool same_meter(const TSlave_wMBus& m, const WirelessAddress& a) {
    return m.ALA_Manufacturer == a.manufacturer && m.ALA_Address == a.identification &&
           m.ALA_Version == a.version && m.ALA_DeviceType == a.device_type;
}

TSlave_wMBus new_meter(const TelegramAddresses& addresses, int8_t rssi) {
    TSlave_wMBus m;
    m.Message_Type = addresses.c_field;
    m.LLA_Manufacturer = addresses.link.manufacturer;
    m.LLA_Manu_str = addresses.link.manufacturer_letters;
    m.LLA_Address = addresses.link.identification;
    m.LLA_Version = addresses.link.version;
    m.LLA_DeviceType = addresses.link.device_type;
    m.ALA_Manufacturer = addresses.application.manufacturer;
    m.ALA_Manu_str = addresses.application.manufacturer_letters;
    m.ALA_Address = addresses.application.identification;
    m.ALA_Version = addresses.application.version;
    m.ALA_DeviceType = addresses.application.device_type;
    m.RSSI = rssi;
    return m;
}

}  // namespace

size_t module_trailer_size(TRadioModule module) {
    switch (module) {
        case TRadioModule::rmTelit: return 2;
        case TRadioModule::rmRadioCrafts: return 1;
    }
    return 0;
}

bool is_module_telegram(std::span<const uint8_t> datagram, TRadioModule module) {
    if (datagram.empty()) return false;
    const size_t extra = module == TRadioModule::rmTelit ? 3 : 1;
    return datagram.size() == size_t{datagram[0]} + extra;
}

int8_t module_rssi(uint8_t r, TRadioModule module) {
    switch (module) {
        case TRadioModule::rmTelit: return static_cast<int8_t>(-int{r} - 2);
        case TRadioModule::rmRadioCrafts: return static_cast<int8_t>(int{static_cast<int8_t>(r)} / 2 + 1);
    }
    return 0;
}

std::optional<TelegramAddresses> read_addresses(std::span<const uint8_t> t) {
    if (t.size() < 11) return std::nullopt;
    TelegramAddresses a;
    a.c_field = t[1];
    a.ci = t[10];
    a.link = address_at(t, 2, 4, 8);
    if (a.ci == 0x7A || a.ci == 0x8C || a.ci == 0x8D) {
        a.application = a.link;
    } else {
        if (t.size() < 19) return std::nullopt;
        a.application = address_at(t, 15, 11, 17);
    }
    return a;
}

Readability readable_records(std::span<const uint8_t> t) {
    if (t.size() < 11) return {};
    switch (t[10]) {
        case 0x7A: return by_mode(t, 14, 15);
        // An unencrypted long-header telegram (mode 0) is as readable as a short one.
        case 0x72: return t.size() > 22 && (t[22] & 0x0F) == 0 ? always(t, 23) : when_marked(t, 23);
        case 0x8C: return behind_ell(t, 13);
        case 0x8D: return behind_ell(t, 19);
        default: return {};
    }
}

std::string identification_text(int32_t identification) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", static_cast<uint32_t>(identification));
    return buf;
}

TakeInResult take_in_telegram(std::span<const uint8_t> datagram, TRadioModule module,
                              std::vector<TSlave_wMBus>& meters, std::chrono::system_clock::time_point now,
                              const DecodeOptions& options) {
    TakeInResult result;
    if (!is_module_telegram(datagram, module)) return result;
    const size_t trailer = module_trailer_size(module);
    // A copy the decryption may rewrite: the L field is one byte, so 256 bytes hold any telegram.
    std::array<uint8_t, 258> buffer{};
    const size_t size = datagram.size() - trailer;
    std::copy_n(datagram.begin(), size, buffer.begin());
    const std::span<uint8_t> telegram(buffer.data(), size);
    const auto addresses = read_addresses(telegram);
    if (!addresses) return result;
    const int8_t rssi = module_rssi(datagram.back(), module);

    // 1. find or append the meter by its application-layer address
    auto it = std::find_if(meters.begin(), meters.end(),
                           [&](const TSlave_wMBus& m) { return same_meter(m, addresses->application); });
    if (it == meters.end()) {
        if (meters.size() >= kMostMetersHeard) {
            result.outcome = TakeIn::dropped_list_full;
            return result;
        }
        meters.push_back(new_meter(*addresses, rssi));
        it = meters.end() - 1;
        result.created = true;
    }
    result.index = static_cast<size_t>(it - meters.begin());
    TSlave_wMBus& meter = *it;

    // 2. decrypt with the meter's key
    if (meter.Enable_Key) {
        result.decryption = decrypt_telegram(telegram, meter.Key);
        if (result.decryption == DecryptOutcome::mode7_failed) {
            result.outcome = TakeIn::dropped_mode7;
            return result;
        }
    }
    // 3. a telegram heard: its time and signal replace the last ones
    meter.Cancel_Var();
    meter.DateTime = now;
    meter.RSSI = rssi;
    // 4./5. readable telegrams are decoded, others leave the meter encrypted
    const Readability readable = readable_records(telegram);
    if (!readable.readable) {
        meter.Cripted = true;
        result.outcome = TakeIn::encrypted;
        return result;
    }
    meter.Cripted = false;
    result.records = decode_record_list(telegram.subspan(readable.records_begin,
                                                         readable.records_end - readable.records_begin),
                                        meter.List_Var, options);
    result.outcome = TakeIn::decoded;
    return result;
}

}  // namespace gatecraft::scan
