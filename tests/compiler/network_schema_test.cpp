// The editor's reader and the compiler's reader of M_Bus.xml go through one
// schema: over every network fixture they number the same nodes and variables
// with the same descriptions, and over broken files they fail with the same
// words (file, node number and description, variable number and description,
// attribute, text found).
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/atomic_file.h"
#include "common/utf8_path.h"
#include "common/xml_util.h"
#include "compiler/compile_bin.h"
#include "network/network_file.h"
#include "network/network_schema.h"
#include "../support/error_message.h"

namespace gatecraft {
namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(GATECRAFT_TEST_DATA) / "network";
const fs::path kProject = "project";
const fs::path kFile = kProject / "M_Bus.xml";
const std::string kFileText = utf8_from_path(kFile);  // as messages name it, in the system's own separators
constexpr int kProfiles[] = {1, 2, 4, 6, 1007};

std::vector<fs::path> network_fixtures() {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(kData)) {
        if (e.is_regular_file() && e.path().extension() == ".xml") files.push_back(e.path());
    }
    return files;
}

// "node N "desc", variable M "desc"" of what each reader keeps: the editor's
// enabled variables of enabled nodes, the compiler's records.
std::vector<std::string> editor_places(const Network& net) {
    std::vector<std::string> out;
    for (size_t i = 0; i < net.size(); ++i) {
        if (!is_enabled(net[i])) continue;
        for (size_t j = 0; j < net[i].Var_List.size(); ++j) {
            if (!net[i].Var_List[j].Enable) continue;
            out.push_back(FilePlace{&kFile, static_cast<int>(i + 1), net[i].Description, static_cast<int>(j + 1),
                                    net[i].Var_List[j].Description}
                              .text());
        }
    }
    return out;
}

std::vector<std::string> compiler_places(const compiler::NetworkRead& c) {
    std::vector<std::string> out;
    for (const auto* list : {&c.wired, &c.wireless}) {
        for (const auto& n : *list) {
            for (const auto& v : n.Vars) {
                out.push_back(FilePlace{&kFile, n.file_position, n.description, v.file_position, v.description}.text());
            }
        }
    }
    return out;
}

// The compiler's reader as the general images read (wired meters present),
// which covers wired and wireless meters in every profile.
compiler::NetworkRead compiler_read(const std::string& xml, int profile) {
    const pugi::xml_document doc = parse_xml(xml, kFile);
    return compiler::read_network(&doc, kFile, {compiler::NetworkRules::General, profile, true});
}

compiler::CompiledImages compile_text(const std::string& xml, int profile) {
    return compiler::compile_project_text({kProject, std::nullopt, xml}, profile, 0);
}

TEST(NetworkSchema, BothReadersNumberEveryFixtureAlike) {
    const auto files = network_fixtures();
    ASSERT_GE(files.size(), 4u);
    for (const fs::path& file : files) {
        // A comment before the first node and between variables must not shift any number.
        std::string xml = read_file_text(file);
        const size_t first_node = xml.find("<Nodo");
        ASSERT_NE(first_node, std::string::npos) << file;
        xml.insert(first_node, "<!-- imported -->");
        for (int profile : kProfiles) {
            const Network net = parse_network(xml, kFile, profile);
            std::vector<std::string> editor = editor_places(net);
            compiler::NetworkRead compiled;
            try {
                compiled = compiler_read(xml, profile);
            } catch (const Error& e) {
                // A rule only the compiler has (no default scale register):
                // the place it names is one the editor numbers alike.
                const std::string m = e.what();
                const bool named = std::any_of(editor.begin(), editor.end(), [&](const std::string& place) {
                    return m.rfind(place + ": attribute", 0) == 0;
                });
                EXPECT_TRUE(named) << m;
                continue;
            }
            if (profile == 6 || profile == 1007) {
                // The general image keeps wired meters first, then the wireless ones.
                std::vector<std::string> wired, wireless;
                for (size_t i = 0, k = 0; i < net.size(); ++i) {
                    if (!is_enabled(net[i])) continue;
                    for (const auto& v : net[i].Var_List) {
                        if (!v.Enable) continue;
                        (is_wireless_node(net[i], profile) ? wireless : wired).push_back(editor[k++]);
                    }
                }
                editor = wired;
                editor.insert(editor.end(), wireless.begin(), wireless.end());
            }
            EXPECT_EQ(compiler_places(compiled), editor) << file << " profile " << profile;
        }
    }
}

TEST(NetworkSchema, BrokenFilesFailWithTheSameWords) {
    const std::string ok_var =
        "<Variabile Enable=\"1\" Desc=\"Energy\" Type=\"0\" Fun_Field=\"0\" Dim=\"2\" ModReg=\"1\" ModScale=\"0\"/>";
    const auto network = [&](const std::string& second_var) {
        return "<M-Bus_Network><!-- before the first node --><Nodo Descrizione=\"Heat\">" + ok_var +
               "</Nodo><Nodo Descrizione=\"Water\">" + ok_var + "<!-- note -->" + second_var +
               "</Nodo></M-Bus_Network>";
    };
    const struct {
        std::string second_var;
        std::string message;
    } rows[] = {
        {"<Variabile Enable=\"1\" Desc=\"Flow\" Type=\"0\" Fun_Field=\"0\" Dim=\"2\" ModReg=\"abc\" ModScale=\"0\"/>",
         kFileText + ": node 2 \"Water\", variable 2 \"Flow\": attribute \"ModReg\" holds \"abc\", which is "
         "not a number"},
        {"<Variabile Enable=\"1\" Desc=\"Flow\" Fun_Field=\"0\" Dim=\"2\" ModReg=\"3\" ModScale=\"0\"/>",
         kFileText + ": node 2 \"Water\", variable 2 \"Flow\": attribute \"Type\" is missing"},
        {"<Variabile Enable=\"1\" Desc=\"Flow\" Type=\"0\" Fun_Field=\"0x\" Dim=\"2\" ModReg=\"3\" ModScale=\"0\"/>",
         kFileText + ": node 2 \"Water\", variable 2 \"Flow\": attribute \"Fun_Field\" holds \"0x\", which is "
         "not a number"},
        {"<Variabile Enable=\"1\" Desc=\"\" Type=\"0\" Fun_Field=\"0\" Dim=\"4294967296\" ModReg=\"3\" ModScale=\"0\"/>",
         kFileText + ": node 2 \"Water\", variable 2 \"\": attribute \"Dim\" holds \"4294967296\", which is "
         "not a number"},
    };
    for (const auto& row : rows) {
        const std::string xml = network(row.second_var);
        // The same words from the command line's compile.
        EXPECT_EQ(testing::error_message([&] { compile_text(xml, 1); }), row.message);
        for (int profile : kProfiles) {
            EXPECT_EQ(testing::error_message([&] { parse_network(xml, kFile, profile); }), row.message) << profile;
            EXPECT_EQ(testing::error_message([&] { compiler_read(xml, profile); }), row.message) << profile;
        }
    }
}

// Where the design gives the readers different rules, they stay different but
// still name the place alike: the compiler has no default scale register, the
// editor needs descriptions the compiler does without.
TEST(NetworkSchema, RulesThatDifferStillNameThePlaceAlike) {
    const std::string no_scale =
        "<M-Bus_Network><Nodo Descrizione=\"Heat\"><Variabile Enable=\"1\" Desc=\"Energy\" Type=\"0\" "
        "Fun_Field=\"0\" Dim=\"2\" ModReg=\"1\"/></Nodo></M-Bus_Network>";
    EXPECT_EQ(parse_network(no_scale, kFile, 1).at(0).Var_List.at(0).Modbus_Scale, 0);
    EXPECT_EQ(testing::error_message([&] { compile_text(no_scale, 1); }),
              kFileText + ": node 1 \"Heat\", variable 1 \"Energy\": attribute \"ModScale\" is missing");

    const std::string no_description =
        "<M-Bus_Network><Nodo><Variabile Enable=\"1\" Type=\"0\" Fun_Field=\"0\" Dim=\"2\" ModReg=\"1\" "
        "ModScale=\"0\"/></Nodo></M-Bus_Network>";
    EXPECT_EQ(testing::error_message([&] { parse_network(no_description, kFile, 1); }),
              kFileText + ": node 1 \"\": attribute \"Descrizione\" is missing");
    EXPECT_EQ(compiler_read(no_description, 1).wired.at(0).file_position, 1);
}

// Every row the editor writes is a row the compiler finds by name, and a
// written file reads back the same through the editor.
TEST(NetworkSchema, TableRowsAreUniqueAndRoundTrip) {
    for (const auto rows : {node_attributes(), variable_attributes()}) {
        for (size_t i = 0; i < rows.size(); ++i) {
            for (size_t j = i + 1; j < rows.size(); ++j) EXPECT_NE(rows[i].name, rows[j].name);
        }
    }
    for (const fs::path& file : network_fixtures()) {
        for (int profile : kProfiles) {
            const Network net = load_network(file, profile);
            EXPECT_EQ(parse_network(network_xml(net, profile), kFile, profile), net) << file << " " << profile;
        }
    }
}

}  // namespace
}  // namespace gatecraft
