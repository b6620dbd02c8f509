// libFuzzer target: arbitrary bytes through the record loop (wired and
// wireless) and through the wired answer path (check, header, records).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "scan/record_decoder.h"
#include "scan/tree_lines.h"
#include "scan/wired_frame.h"

using namespace gatecraft::scan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exactly sized copy, so that any read past the end is an overflow.
    const std::vector<uint8_t> bytes(data, data + size);
    const std::span<const uint8_t> input(bytes);

    for (const bool wireless : {false, true}) {
        std::vector<TVariable_MBus> list;
        const RecordListResult r = decode_record_list(input, list, {wireless, ','});
        if (r.stop_offset > size) __builtin_trap();
        for (const auto& v : list) {
            if (v.nbyte < 0 || static_cast<size_t>(v.nbyte) > size) __builtin_trap();
            (void)variable_line(v);
        }
    }

    (void)check_long_frame(input);
    std::vector<TSlave_MBus> slaves;
    const auto first = decode_wired_answer(input, slaves);
    decode_wired_answer(input, slaves, first.slave_index);  // a later frame of the same meter
    (void)slave_line(slaves[0]);
    return 0;
}
