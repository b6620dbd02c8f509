// Compile time of generated networks against the cost of parsing their
// M_Bus.xml with pugixml alone (target: linear growth, a compile at most 2x
// the parse). Both sides start from the same bytes in memory and parse them
// with the same options, and each iteration times one compile and one parse
// back to back, so load on a shared machine weighs on both alike. Reported:
// time per compile (the benchmark's time), per variable, the parse time and
// the ratio. BM_CompileFiles does the same from the project folder on disk
// (Compile_Bin against pugixml loading the file).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <pugixml.hpp>

#include "common/error.h"
#include "compiler/compile_bin.h"

namespace {
namespace fs = std::filesystem;
using gatecraft::compiler::Compile_Bin;
using gatecraft::compiler::compile_project_text;
using gatecraft::compiler::ProjectText;

constexpr int kVariablesPerMeter = 10;
constexpr int kProfile = 1;
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments;

// A network as the editor writes it: meters of ten variables, every attribute present.
std::string network_xml(int variables) {
    std::string xml = "<M-Bus_Network>";
    for (int v = 0; v < variables; ++v) {
        if (v % kVariablesPerMeter == 0) {
            if (v) xml += "</Nodo>";
            const int m = v / kVariablesPerMeter;
            xml += "<Nodo Node_Enable=\"1\" ID_Primary=\"" + std::to_string(m % 250 + 1) +
                   "\" ID_Secondary=\"" + std::to_string(10000000 + m) + "\" Descrizione=\"Meter " +
                   std::to_string(m) +
                   "\" Send_SND_NKE=\"0\" Reset_App=\"0\" Node_State=\"0\" Ident_Num=\"0\" BCDtoINT_IN=\"0\" "
                   "Swap_IN=\"0\" Node_ID_Type=\"1\" Var_List_Type=\"0\" Cut_After=\"0\" "
                   "Manufacturer_Specific_Data=\"0\" MSD_Length=\"1\" MSD_Offset=\"0\" Access_Number=\"0\">";
        }
        xml += "<Variabile Enable=\"1\" Desc=\"Value " + std::to_string(v) +
               "\" Type=\"0\" Fun_Field=\"0\" Dim=\"2\" Unit=\"0\" ModReg=\"" + std::to_string(1 + 2 * v) +
               "\" ModScale=\"0\" StoNumber=\"0\" Tariff=\"0\" VIFE=\"0\" BCDtoINT=\"0\" VIF_ASCII=\"\" "
               "Length=\"0\" Conv_Float=\"0\" Force_Int32=\"0\" TP_Mod_Regs=\"0\" TP_Mod_Year=\"0\" "
               "Position=\"1\" Post_Operation=\"0\"/>";
    }
    if (variables) xml += "</Nodo>";
    return xml + "</M-Bus_Network><!--SW_VERSION = 2.407-->";
}

const std::string kParGenXml =
    "<GeneralParameter><Sel_Dev>0</Sel_Dev><Eth_Conn_DHCP_Cable>0</Eth_Conn_DHCP_Cable><IP_1>192</IP_1>"
    "<IP_2>168</IP_2><IP_3>0</IP_3><IP_4>10</IP_4><SM_1>255</SM_1><SM_2>255</SM_2><SM_3>255</SM_3><SM_4>0</SM_4>"
    "<GA_1>192</GA_1><GA_2>168</GA_2><GA_3>0</GA_3><GA_4>1</GA_4><Gat_Enable>0</Gat_Enable>"
    "<TCP_Port>502</TCP_Port><TCP_Conn_TimeOut>2</TCP_Conn_TimeOut><Reset_24H>0</Reset_24H>"
    "<Meter_Baud>3</Meter_Baud><Meter_Par>1</Meter_Par><Meter_Req_Type>1</Meter_Req_Type>"
    "<Meter_Req_Delay>100</Meter_Req_Delay><Node_State>0xFF</Node_State>"
    "<Enable_Use_Fix_C_Field>0</Enable_Use_Fix_C_Field><Use_Fix_C_Field_Value>0</Use_Fix_C_Field_Value>"
    "<Reply_Exception_Until_First_Read>0</Reply_Exception_Until_First_Read>"
    "<MBus_Convert_Float_Option_Words_Order>0</MBus_Convert_Float_Option_Words_Order>"
    "<Meter_Extention_TimeOut>0</Meter_Extention_TimeOut></GeneralParameter><!--SW_VERSION = 2.407-->";

const fs::path kNamedFolder = "bench_project";  // names the files in messages only

ProjectText project_text(const std::string& mbus) { return {kNamedFolder, kParGenXml, mbus}; }

bool fits(int variables) {
    try {
        compile_project_text(project_text(network_xml(variables)), kProfile, 0);
        return true;
    } catch (const gatecraft::Error&) {
        return false;
    }
}

// The largest network of this shape whose images all fit the gateway's buffer.
int largest_fitting() {
    static const int largest = [] {
        int lo = 1000, hi = 10000;  // fits, does not fit
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            (fits(mid) ? lo : hi) = mid;
        }
        return lo;
    }();
    return largest;
}

int variables_of(const benchmark::State& state) {
    return state.range(0) < 0 ? largest_fitting() : static_cast<int>(state.range(0));
}

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Times `compile` and `parse` alternately; the benchmark's time is the compile's.
template <class Compile, class Parse>
void run(benchmark::State& state, int variables, Compile compile, Parse parse) {
    double compile_total = 0;
    double parse_total = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        compile();
        const double c = seconds_since(start);
        state.SetIterationTime(c);
        compile_total += c;
        start = Clock::now();
        parse();
        parse_total += seconds_since(start);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["variables"] = variables;
    state.counters["us_per_variable"] = compile_total / n * 1e6 / std::max(variables, 1);
    state.counters["parse_us"] = parse_total / n * 1e6;
    state.counters["ratio_to_parse"] = compile_total / parse_total;
}

void BM_Compile(benchmark::State& state) {
    const int variables = variables_of(state);
    const std::string mbus = network_xml(variables);
    const ProjectText project = project_text(mbus);
    run(
        state, variables, [&] { benchmark::DoNotOptimize(compile_project_text(project, kProfile, 0)); },
        [&] {
            pugi::xml_document doc;
            benchmark::DoNotOptimize(doc.load_buffer(mbus.data(), mbus.size(), kParseOptions));
        });
}

void BM_CompileFiles(benchmark::State& state) {
    const int variables = variables_of(state);
    const fs::path dir = fs::temp_directory_path() / ("gc_compiler_bench_" + std::to_string(variables));
    fs::create_directories(dir);
    std::ofstream(dir / "M_Bus.xml", std::ios::binary) << network_xml(variables);
    std::ofstream(dir / "ParGen.xml", std::ios::binary) << kParGenXml;
    const std::string file = (dir / "M_Bus.xml").string();
    run(
        state, variables, [&] { benchmark::DoNotOptimize(Compile_Bin(dir, kProfile, 0)); },
        [&] {
            pugi::xml_document doc;
            benchmark::DoNotOptimize(doc.load_file(file.c_str(), kParseOptions));
        });
    fs::remove_all(dir);
}

// -1: the largest network that fits the 200,000-byte image.
BENCHMARK(BM_Compile)->Arg(10)->Arg(100)->Arg(1000)->Arg(-1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompileFiles)->Arg(10)->Arg(1000)->Arg(-1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
