// The network editor's core without a window: the session (open, save, the
// changed flag), add and modify under the rules, delete and the selection
// after it, the copy buffers and paste, and the refusals that change nothing.
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "common/error.h"
#include "localisation/text_table.h"
#include "network/network_editor.h"
#include "network/network_file.h"
#include "../support/error_message.h"
#include "../support/temp_folder.h"

namespace gatecraft {
namespace {

namespace fs = std::filesystem;

NodeForm node_form(const std::string& desc, const std::string& address, const std::string& state) {
    NodeForm f = start_node_form();
    f.CB_Node_En = true;
    f.E_New_Node_Desc = desc;
    f.page.E_New_Node_ID_Pri = address;
    f.page.E_New_Node_ID_Sec = "1";
    f.page.E_Node_State = state;
    f.page.E_Iden = "0";
    return f;
}

VariableForm variable_form(const std::string& desc, const std::string& reg) {
    VariableForm f = reset_variable_form();
    f.E_New_Var_Desc = desc;
    f.page.E_Var_MR = reg;
    f.page.E_Scale_MB = "0";
    return f;
}

class NetworkEditorTest : public ::testing::Test {
protected:
    TextTable texts_;
    NetworkEditor editor_{1};

    // Two nodes: "A" (5) with variables "E" at 10 and "F" at 12, "B" (6) with none.
    void build_two_nodes() {
        ASSERT_TRUE(editor_.apply_node(node_form("A", "5", "0"), texts_).accepted());
        ASSERT_TRUE(editor_.apply_node(node_form("B", "6", "0"), texts_).accepted());
        editor_.select({0, -1});
        ASSERT_TRUE(editor_.apply_variable(variable_form("E", "10"), texts_).accepted());
        ASSERT_TRUE(editor_.apply_variable(variable_form("F", "12"), texts_).accepted());
    }
};

TEST_F(NetworkEditorTest, AddAndModifyFollowTheSelection) {
    build_two_nodes();
    EXPECT_TRUE(editor_.changed());
    ASSERT_EQ(editor_.network().size(), 2u);
    EXPECT_EQ(editor_.network()[0].Var_List.size(), 2u);

    // With node "A" selected the node button modifies it; its variables stay.
    EXPECT_TRUE(editor_.node_button_modifies());
    ASSERT_TRUE(editor_.apply_node(node_form("A2", "7", "0"), texts_).accepted());
    EXPECT_EQ(editor_.network()[0].Description, "A2");
    EXPECT_EQ(editor_.network()[0].Node_Pri, 7);
    EXPECT_EQ(editor_.network()[0].Var_List.size(), 2u);

    // With a variable selected the variable button modifies it.
    editor_.select({0, 1});
    EXPECT_TRUE(editor_.variable_button_modifies());
    EXPECT_FALSE(editor_.node_button_modifies());
    ASSERT_TRUE(editor_.apply_variable(variable_form("F2", "14"), texts_).accepted());
    EXPECT_EQ(editor_.network()[0].Var_List[1].Modbus_Register, 14);
    EXPECT_EQ(editor_.network()[0].Var_List.size(), 2u);
}

TEST_F(NetworkEditorTest, RefusalsChangeNothing) {
    build_two_nodes();
    const Network before = editor_.network();
    editor_.select({1, -1});
    // The rules: the address of "A" is taken; register 10 is used by "E".
    EXPECT_FALSE(editor_.apply_node(node_form("C", "5", "0"), texts_).accepted());
    EXPECT_FALSE(editor_.apply_variable(variable_form("G", "10"), texts_).accepted());
    // A field that must hold a number and does not.
    NodeForm bad = node_form("C", "8", "0");
    bad.page.E_New_Node_ID_Sec = "x";
    EXPECT_FALSE(testing::error_message([&] { editor_.apply_node(bad, texts_); }).empty());
    EXPECT_EQ(editor_.network(), before);

    // Copy and paste without what they need: the texts of the refusals.
    NetworkEditor empty(1);
    const struct {
        const char* what;
        std::function<void()> action;
        int text;
    } rows[] = {
        {"copy variable, nothing selected", [&] { empty.copy_variable(texts_); }, 248},
        {"copy node, nothing selected", [&] { empty.copy_node(texts_); }, 249},
        {"paste variable, nothing copied", [&] { empty.check_variable_paste(texts_); }, 251},
        {"copy variable, node selected", [&] { editor_.copy_variable(texts_); }, 247},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(testing::error_message(row.action, row.what), texts_.text(row.text)) << row.what;
    }
    EXPECT_FALSE(editor_.copied_variable().has_value());
}

TEST_F(NetworkEditorTest, DeleteSelectsWhatTakesThePlace) {
    build_two_nodes();
    editor_.select({0, 0});
    editor_.delete_selected();
    EXPECT_EQ(editor_.network()[0].Var_List.size(), 1u);
    EXPECT_EQ(editor_.selection().node, 0);
    EXPECT_EQ(editor_.selection().variable, 0);  // "F" took its place
    EXPECT_EQ(editor_.selected_variable()->Description, "F");

    editor_.select({1, -1});
    editor_.delete_selected();
    EXPECT_EQ(editor_.network().size(), 1u);
    EXPECT_EQ(editor_.selection().node, 0);  // the node before it

    editor_.delete_all();
    EXPECT_TRUE(editor_.network().empty());
    EXPECT_EQ(editor_.selected_node(), nullptr);
}

TEST_F(NetworkEditorTest, CopyAndPasteWithNewRegisters) {
    build_two_nodes();
    editor_.select({0, 0});
    editor_.copy_variable(texts_);
    editor_.select({1, -1});
    PasteForm form = paste_form_for_variable(*editor_.copied_variable());
    form.page.ASG_MR_Var[0] = "20";
    const TVariabile& pasted = editor_.paste_variable(form, texts_);
    EXPECT_EQ(pasted.Modbus_Register, 20);
    EXPECT_EQ(editor_.network()[1].Var_List.size(), 1u);

    editor_.select({0, -1});
    editor_.copy_node(texts_);
    PasteForm node_paste = paste_form_for_node(*editor_.copied_node(), 1);
    node_paste.page.E_New_Node_ID_Pri = "9";
    const TNodo& node = editor_.paste_node(node_paste);
    EXPECT_EQ(node.Node_Pri, 9);
    EXPECT_EQ(node.Var_List.size(), 2u);
    EXPECT_EQ(editor_.network().size(), 3u);
}

TEST_F(NetworkEditorTest, SessionOpensSavesAndKeepsTheCopyBuffers) {
    const testing::TempFolder dir("gc_network_editor");
    const fs::path file = dir.path() / "M_Bus.xml";
    build_two_nodes();
    editor_.select({0, 0});
    editor_.copy_variable(texts_);
    editor_.save(file);
    editor_.close();
    EXPECT_TRUE(editor_.network().empty());
    EXPECT_FALSE(editor_.changed());

    editor_.open(file, 1);
    EXPECT_EQ(editor_.network().size(), 2u);
    EXPECT_EQ(editor_.device_variant(), 1);
    EXPECT_FALSE(editor_.changed());
    EXPECT_TRUE(editor_.copied_variable().has_value());  // copied in an earlier session

    // A file that cannot be read: the nodes before the failure stay, and the
    // next save keeps the unreadable file aside.
    dir.write("M_Bus.xml", "<M-Bus_Network><Nodo Descrizione=\"Kept\"/><Nodo/></M-Bus_Network>");
    EXPECT_NE(testing::error_message([&] { editor_.open(file, 0); }).find("\"Descrizione\""), std::string::npos);
    EXPECT_TRUE(editor_.load_failed());
    ASSERT_EQ(editor_.network().size(), 1u);
    editor_.save(file);
    EXPECT_TRUE(fs::exists(unreadable_network_backup(file)));
    EXPECT_EQ(load_network(file, 1).size(), 1u);
}

}  // namespace
}  // namespace gatecraft
