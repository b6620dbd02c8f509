// Replays a fuzz corpus through a fuzz target without libFuzzer, for the
// builds that have no libFuzzer (the Windows build): every file of the
// folders given goes through LLVMFuzzerTestOneInput once. A fault traps, so
// the program ends abnormally and the test fails; otherwise it says how many
// inputs it ran.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    size_t inputs = 0;
    for (int i = 1; i < argc; ++i) {
        for (const fs::directory_entry& e : fs::directory_iterator(argv[i])) {
            std::ifstream in(e.path(), std::ios::binary);
            const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++inputs;
        }
    }
    std::cout << inputs << " inputs replayed\n";
    return inputs > 0 ? 0 : 1;
}
