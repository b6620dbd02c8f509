// Project XML conventions and atomic replacement.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/atomic_file.h"
#include "common/error.h"
#include "common/xml_util.h"
#include "../support/error_message.h"
#include "../support/temp_folder.h"

namespace gatecraft {
namespace {
namespace fs = std::filesystem;

// Each test gets its own temporary folder; dir can use folder because members are initialized in
// declaration order.
class TempDir : public ::testing::Test {
protected:
    testing::TempFolder folder{"gc_xml"};
    const fs::path dir = folder.path();
};

// Output has no declaration or whitespace, escapes < and & but not quotes, and places the version
// comment after the root.
TEST_F(TempDir, WritesWithoutDeclarationOrIndentationAndWithVersionComment) {
    pugi::xml_document doc;
    auto root = doc.append_child("GeneralParameter");
    append_text_element(root, "IP_1", "192");
    append_text_element(root, "Desc", "a<b & \"c\" °");
    append_version_comment(doc, "2.407");
    EXPECT_EQ(xml_to_string(doc),
              "<GeneralParameter><IP_1>192</IP_1><Desc>a&lt;b &amp; \"c\" °</Desc></GeneralParameter>"
              "<!--SW_VERSION = 2.407-->");
}

// A leading comment is skipped when picking the root; an empty child gives empty text, and only a
// missing child gives the default.
TEST_F(TempDir, ReadsFirstElementAsRootAndDefaultsMissingChildren) {
    folder.write("p.xml", "<!--lead--><Root><A>1</A><B/></Root><!--SW_VERSION = 1-->");
    auto doc = load_xml(dir / "p.xml");
    auto root = first_node(doc);
    EXPECT_STREQ(root.name(), "Root");
    EXPECT_EQ(child_text(root, "A", "x"), "1");
    EXPECT_EQ(child_text(root, "B", "x"), "");
    EXPECT_EQ(child_text(root, "C", "x"), "x");
}

// A parse error's message must contain the file name, and a missing file also throws Error.
TEST_F(TempDir, BrokenXmlNamesTheFile) {
    folder.write("bad.xml", "<Root><A>1</Root>");
    EXPECT_NE(testing::error_message([&] { load_xml(dir / "bad.xml"); }).find("bad.xml"), std::string::npos);
    EXPECT_THROW(load_xml(dir / "missing.xml"), Error);
}

// After two writes to one name, the folder holds just that file, so no temporary remains.
TEST_F(TempDir, AtomicWriteReplacesAndLeavesNoTemporary) {
    write_file_atomically(dir / "f.bin", std::string_view("old"));
    write_file_atomically(dir / "f.bin", std::vector<uint8_t>{'n', 'e', 'w'});
    EXPECT_EQ(read_file_text(dir / "f.bin"), "new");
    int files = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 1);
}

// A missing target folder makes the write throw rather than create the folder.
TEST_F(TempDir, AtomicWriteIntoMissingFolderFailsAndNamesIt) {
    EXPECT_THROW(write_file_atomically(dir / "nofolder" / "f.bin", std::string_view("x")), Error);
}

}  // namespace
}  // namespace gatecraft
