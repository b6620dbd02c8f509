// Compile time of generated networks against the cost of parsing their
// M_Bus.xml with pugixml alone: time per compile and per variable, and the
// ratio to the parse (target: linear growth, at most 2x the parse).
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include <pugixml.hpp>

#include "common/error.h"
#include "compiler/compile_bin.h"

namespace {
namespace fs = std::filesystem;
using gatecraft::compiler::Compile_Bin;

constexpr int kVariablesPerMeter = 10;
constexpr int kProfile = 1;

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

fs::path project_with(int variables) {
    const fs::path dir = fs::temp_directory_path() / ("gc_compiler_bench_" + std::to_string(variables));
    fs::create_directories(dir);
    std::ofstream(dir / "M_Bus.xml", std::ios::binary) << network_xml(variables);
    std::ofstream(dir / "ParGen.xml", std::ios::binary)
        << "<GeneralParameter><Sel_Dev>0</Sel_Dev><IP_1>192</IP_1><IP_2>168</IP_2><IP_3>0</IP_3><IP_4>10</IP_4>"
           "<SM_1>255</SM_1><SM_2>255</SM_2><SM_3>255</SM_3><SM_4>0</SM_4><GA_1>192</GA_1><GA_2>168</GA_2>"
           "<GA_3>0</GA_3><GA_4>1</GA_4><Gat_Enable>0</Gat_Enable><TCP_Port>502</TCP_Port>"
           "<Meter_Baud>3</Meter_Baud><Meter_Par>1</Meter_Par><Meter_Req_Type>1</Meter_Req_Type>"
           "<Meter_Req_Delay>100</Meter_Req_Delay><Node_State>0xFF</Node_State></GeneralParameter>";
    return dir;
}

bool fits(int variables) {
    try {
        Compile_Bin(project_with(variables), kProfile, 0);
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

// Processor time, so that other work on a shared machine does not skew the ratio.
double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

double parse_seconds(const fs::path& file, int repetitions) {
    const double start = cpu_seconds();
    for (int i = 0; i < repetitions; ++i) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_file(file.c_str()));
    }
    return (cpu_seconds() - start) / repetitions;
}

void set_counters(benchmark::State& state, int variables, double seconds_per_iteration, double parse) {
    state.counters["variables"] = variables;
    state.counters["us_per_variable"] = seconds_per_iteration * 1e6 / std::max(variables, 1);
    state.counters["ratio_to_parse"] = seconds_per_iteration / parse;
}

void BM_Compile(benchmark::State& state) {
    const int variables = state.range(0) < 0 ? largest_fitting() : static_cast<int>(state.range(0));
    const fs::path dir = project_with(variables);
    const double start = cpu_seconds();
    for (auto _ : state) benchmark::DoNotOptimize(Compile_Bin(dir, kProfile, 0));
    const double per_iteration = (cpu_seconds() - start) / static_cast<double>(state.iterations());
    const int repetitions = static_cast<int>(std::max<int64_t>(state.iterations(), 5));
    set_counters(state, variables, per_iteration, parse_seconds(dir / "M_Bus.xml", repetitions));
}

void BM_ParseOnly(benchmark::State& state) {
    const int variables = state.range(0) < 0 ? largest_fitting() : static_cast<int>(state.range(0));
    const fs::path file = project_with(variables) / "M_Bus.xml";
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_file(file.c_str()));
    }
    state.counters["variables"] = variables;
}

// -1: the largest network that fits the 200,000-byte image.
BENCHMARK(BM_Compile)->Arg(10)->Arg(100)->Arg(1000)->Arg(-1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseOnly)->Arg(10)->Arg(100)->Arg(1000)->Arg(-1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
