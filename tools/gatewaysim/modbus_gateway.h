// The Modbus side of the simulated gateway, without sockets: the configuration
// read from the flashed bank.bin (or a file) with the image reader, the
// virtual meters read as the gateway reads them, and the register contents it
// then publishes. gateway-sim serves them over Modbus TCP; tests call it
// in-process. How it reads the image is written down in README.md.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "compiler/image_reader.h"
#include "virtual_meter.h"

namespace gatecraft::sim {

// The bank.bin a configuration region holds: the image's own tables give its
// length; the erased bytes after it are not part of it. Nothing when the
// region holds no image (still erased). Throws gatecraft::Error when the
// bytes are not an image the image reader accepts.
std::optional<compiler::ImageContent> read_flashed_bank(const std::vector<uint8_t>& region, int profile);

class ModbusGateway {
public:
    ModbusGateway(compiler::ImageContent configuration, std::vector<VirtualMeter> meters);

    // One polling round over every configured meter, as the gateway does it:
    // each variable's record selected, the registers written.
    void poll_meters();

    // The registers published: register number -> word. Unconfigured registers are absent.
    const std::map<uint16_t, uint16_t>& registers() const { return registers_; }
    const compiler::ImageContent& configuration() const { return config_; }

    // The "not present" node state and the float word order of the configuration.
    int not_present_state() const { return not_present_; }
    int float_word_order() const { return word_order_; }

private:
    void publish(uint16_t first, const std::vector<uint16_t>& words);
    void poll_node(const compiler::NodeRecord& node);

    compiler::ImageContent config_;
    std::vector<VirtualMeter> meters_;
    std::map<uint16_t, uint16_t> registers_;
    int not_present_ = 255;
    int word_order_ = 0;
};

}  // namespace gatecraft::sim
