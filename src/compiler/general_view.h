// The compiler's reading of ParGen.xml, on top of the parameters module: the
// integer values the images carry, with the compiler's own handling of texts
// that are not numbers (an error for the values without a default, the
// compiler's fallback for the others).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "compiler/image_buffer.h"
#include "parameters/pargen.h"

namespace gatecraft::compiler {

class GeneralView {
public:
    // Reads `file` for `profile`; a missing file gives a view whose exists() is
    // false (the images then carry no general-parameter tail).
    static GeneralView load(const std::filesystem::path& file, int profile);

    bool exists() const { return exists_; }
    int profile() const { return params_.profile(); }

    // A value without a default: a text that is not a number ends the
    // compilation with an error naming the file, the element and the text.
    int32_t required(std::string_view element) const;
    // A value with a fallback for a text that is not a number.
    int32_t int_or(std::string_view element, int32_t fallback) const;
    // Exactly "1".
    bool flag(std::string_view element) const;
    // The stored text.
    std::string text(std::string_view element) const;

    // Sel_Dev of the profiles with a device variant (0 when not a number), else 0.
    int device_variant() const { return params_.device_variant(); }

private:
    GeneralView(std::filesystem::path file, bool exists, GeneralParameters params);
    std::filesystem::path file_;
    bool exists_;
    GeneralParameters params_;
};

// The four octets of an address (`prefix`_1 .. `prefix`_4), most significant
// first, as the 32-bit pattern the images store byte by byte in that order.
struct Octets {
    uint8_t b[4];
};
Octets read_octets(const GeneralView& general, std::string_view prefix);

// The C-field options word: the REQ_UD2 control field to use (frame count bit
// clear for Use_Fix_C_Field_Value "0", set otherwise), with the flag that
// makes the gateway use it when Enable_Use_Fix_C_Field is set.
uint32_t c_field_options(const GeneralView& general);

// The Modbus TCP connection time-out in milliseconds (2 minutes when the
// element is not a number).
uint32_t connection_timeout_ms(const GeneralView& general);

// The Ethernet and M-Bus settings the network images end with.
struct TailSettings {
    Octets ip{}, mask{}, gateway{};  // the gateway as entered
    int32_t gat_enable = 0;
    int32_t tcp_port = 0;
    int32_t meter_baud = 0;
    int32_t meter_par = 0;
    int32_t meter_req_type = 0;
    int32_t meter_req_delay = 0;
    int32_t node_state = 255;  // 255 when not a number
};

// Reads them; a model without a configurable port gets `fixed_port`, one
// without a configurable polling type gets 0 (the element is then not read).
TailSettings read_tail_settings(const GeneralView& general, std::optional<uint16_t> fixed_port,
                                bool polling_configurable);

// Bytes 0 to 19 of a network image's tail: IP address, subnet mask, gateway,
// gateway enable, port, M-Bus baud index, parity index, polling type, delay.
void put_tail_settings(ImageBuffer& image, const TailSettings& s);

}  // namespace gatecraft::compiler
