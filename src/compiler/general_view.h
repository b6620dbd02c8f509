// The compiler's reading of ParGen.xml, on top of the parameters module: the
// integer values the images carry, with the compiler's own handling of texts
// that are not numbers (an error for the values without a default, the
// compiler's fallback for the others).
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "compiler/image_buffer.h"
#include "network/xml_fields.h"
#include "parameters/pargen.h"

namespace gatecraft::compiler {

// The elements of ParGen.xml the compiler reads.
inline constexpr std::array<std::string_view, 38> kGeneralElements{
    "Sel_Dev", "Sel_Dev_MBus_Present", "Eth_Conn_DHCP_Cable", "IP_1", "IP_2", "IP_3", "IP_4", "SM_1", "SM_2",
    "SM_3", "SM_4", "GA_1", "GA_2", "GA_3", "GA_4", "Gat_Enable", "TCP_Port", "TCP_Conn_TimeOut", "Reset_24H",
    "Meter_Baud", "Meter_Par", "Meter_Req_Type", "Meter_Req_Delay", "Node_State", "Enable_Use_Fix_C_Field",
    "Use_Fix_C_Field_Value", "Reply_Exception_Until_First_Read", "MBus_Convert_Float_Option_Words_Order",
    "Meter_Extention_TimeOut", "Mod_Ser", "Mod_Baud", "Mod_Par", "Mod_Id", "Mod_StopBit", "Mod_Protocol",
    "MBUS_Ser", "wMBus_Mode", "wMBus_Radio_Channel"};
inline constexpr NameIndex kGeneralIndex{kGeneralElements};

// One of those elements, named in the code and checked when the program is compiled.
struct GeneralElement {
    consteval GeneralElement(const char* name) : index(static_cast<size_t>(kGeneralIndex.find(name))) {
        if (kGeneralIndex.find(name) < 0) throw "not an element the compiler reads";
    }
    constexpr explicit GeneralElement(size_t i) : index(i) {}
    size_t index;
};

class GeneralView {
public:
    // Reads the content of `file` already read for `profile`; nothing for a
    // project without the file gives a view whose exists() is false (the
    // images then carry no general-parameter tail). `file` names it in errors.
    static GeneralView parse(std::optional<std::string_view> xml, const std::filesystem::path& file, int profile);

    bool exists() const { return exists_; }
    int profile() const { return profile_; }

    // A value without a default: an element missing from the file, or a text
    // that is not a number, ends the compilation with an error naming the file,
    // the element and what was wrong.
    int32_t required(GeneralElement element) const;
    // A value with a fallback for a text that is not a number (a missing
    // element counts with its default text of the parameters table).
    int32_t int_or(GeneralElement element, int32_t fallback) const;
    // Exactly "1".
    bool flag(GeneralElement element) const;
    // The stored text.
    std::string_view text(GeneralElement element) const;

    // Sel_Dev of the profiles with a device variant (0 when not a number), else 0.
    int device_variant() const { return device_variant_; }

private:
    GeneralView(std::filesystem::path file, bool exists, const GeneralParameters& params);

    struct Entry {
        std::string text;
        std::optional<int32_t> number;
        bool present = false;
    };
    std::filesystem::path file_;
    bool exists_;
    int profile_;
    int device_variant_;
    std::array<Entry, kGeneralElements.size()> entries_;
};

// The four octets of an address (IP_1 .. IP_4 and the like), most significant
// first, as the images store them byte by byte in that order.
struct Octets {
    uint8_t b[4];
};
// `first` is the element of the first octet; the other three follow it in kGeneralElements.
Octets read_octets(const GeneralView& general, GeneralElement first);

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
