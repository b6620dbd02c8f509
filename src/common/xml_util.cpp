// Project XML conventions: see xml_util.h.
#include "common/utf8_path.h"
#include "common/xml_util.h"

#include <sstream>

#include "common/atomic_file.h"
#include "common/error.h"

namespace gatecraft {

// The whole file is read first and then parsed with comments kept in the tree; on a parse failure
// the message gives the file, pugixml's description and the byte offset of the failure.
pugi::xml_document load_xml(const std::filesystem::path& path) {
    pugi::xml_document doc;
    const auto bytes = read_file_bytes(path);
    pugi::xml_parse_result result =
        doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_comments);
    if (!result) {
        throw Error("File \"" + utf8_from_path(path) + "\" is not valid XML: " + result.description() +
                    " at offset " + std::to_string(result.offset));
    }
    return doc;
}

namespace {

// It builds the same wording load_xml builds inline, so parse_xml and parse_xml_in_place fail with
// identical messages.
Error not_valid_xml(const pugi::xml_parse_result& result, const std::filesystem::path& path) {
    return Error("File \"" + utf8_from_path(path) + "\" is not valid XML: " + result.description() + " at offset " +
                 std::to_string(result.offset));
}

}  // namespace

pugi::xml_document parse_xml(std::string_view bytes, const std::filesystem::path& path) {
    pugi::xml_document doc;
    // load_buffer parses its own copy, so `bytes` need not outlive the returned document.
    const auto result = doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_comments);
    if (!result) throw not_valid_xml(result, path);
    return doc;
}

pugi::xml_document parse_xml_in_place(std::string& buffer, const std::filesystem::path& path) {
    // pugixml parses its own copy of a buffer with a zero byte after it; the
    // same zero here gives the same document and the same errors.
    buffer.push_back('\0');
    pugi::xml_document doc;
    // The document's text points into `buffer`, and the size passed includes the appended zero.
    const auto result =
        doc.load_buffer_inplace(buffer.data(), buffer.size(), pugi::parse_default | pugi::parse_comments);
    if (!result) throw not_valid_xml(result, path);
    return doc;
}

// With no element at top level the empty node is returned, which tests false.
pugi::xml_node first_node(const pugi::xml_document& doc) {
    // Comments and processing instructions before the root would otherwise be taken for it.
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element) return n;
    }
    return {};
}

// A missing child gives the fallback, but a present empty child such as <Name/> gives an empty
// string, not the fallback.
std::string child_text(const pugi::xml_node& parent, std::string_view name, std::string_view fallback) {
    // The name is copied into a std::string because pugixml takes a zero-terminated name and a
    // string_view need not end in one.
    pugi::xml_node child = parent.child(std::string(name).c_str());
    if (!child) return std::string(fallback);
    return child.text().get();
}

void append_text_element(pugi::xml_node& parent, std::string_view name, std::string_view text) {
    pugi::xml_node e = parent.append_child(std::string(name).c_str());
    e.text().set(std::string(text).c_str());
}

void append_version_comment(pugi::xml_document& doc, std::string_view version) {
    // The comment goes after whatever the document already holds, so it follows the root only when
    // called after the root is appended; version "v" gives "SW_VERSION = v".
    doc.append_child(pugi::node_comment).set_value(("SW_VERSION = " + std::string(version)).c_str());
}

std::string xml_to_string(const pugi::xml_document& doc) {
    std::ostringstream out;
    // format_raw writes no indentation or line breaks, so the empty indent string is never used.
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

void save_xml(const pugi::xml_document& doc, const std::filesystem::path& path) {
    // The whole document is serialised before writing, so a failure while building the text leaves
    // the file untouched.
    write_file_atomically(path, xml_to_string(doc));
}

}  // namespace gatecraft
