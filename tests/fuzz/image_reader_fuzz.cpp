// libFuzzer target: arbitrary bytes read as a compiled image. The first byte
// picks the model profile and the file name (so every family is reached);
// the rest is the image. Reading must end in the image or in an error naming
// the offset, never past the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"
#include "compiler/image_reader.h"

using namespace gatecraft;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const int kProfiles[] = {1, 2, 3, 4, 5, 6, 7, 1001, 1007};
    static const char* kNames[] = {"bank.bin", "bank1.bin", "bank2.bin", "bank1_ESP32.bin", "bank2_ESP32.bin",
                                   "readback.b79"};
    const int profile = kProfiles[data[0] % 9];
    const std::string name = kNames[(data[0] / 9) % 6];
    // An exactly sized copy, so that any read past the end is an overflow.
    compiler::ImageFile file{name, std::vector<uint8_t>(data + 1, data + size)};
    try {
        const compiler::ImageContent c = compiler::read_images({file}, profile);
        (void)compiler::project_documents(c);
    } catch (const Error&) {
    }
    return 0;
}
