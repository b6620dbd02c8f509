// The project XML conventions over pugixml: a document is read by taking its
// first node as the root and looking values up by name, each with its own
// default; it is written from scratch without declaration or indentation, with
// the document-level comment "SW_VERSION = <version>" after the root.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace gatecraft {

// Loads `path`; throws gatecraft::Error naming the file and pugixml's reason
// when it cannot be read or is not well-formed.
pugi::xml_document load_xml(const std::filesystem::path& path);

// Parses `bytes`, the content of `path` already read, as load_xml parses a
// file (same options, same error).
pugi::xml_document parse_xml(std::string_view bytes, const std::filesystem::path& path);
// The same without copying: the document is built inside `buffer`, which it
// changes (a zero byte is appended) and which must outlive it.
pugi::xml_document parse_xml_in_place(std::string& buffer, const std::filesystem::path& path);

// The document's first node, the root of every project file.
pugi::xml_node first_node(const pugi::xml_document& doc);

// Text of the child element `name` of `parent`, or `fallback` when missing.
std::string child_text(const pugi::xml_node& parent, std::string_view name, std::string_view fallback);

// Appends <name>text</name> to parent.
void append_text_element(pugi::xml_node& parent, std::string_view name, std::string_view text);

// Adds the "SW_VERSION = <version>" comment at document level after the root.
void append_version_comment(pugi::xml_document& doc, std::string_view version);

// Serialises without declaration or indentation, UTF-8.
std::string xml_to_string(const pugi::xml_document& doc);

// Writes the document atomically (temporary file + rename).
void save_xml(const pugi::xml_document& doc, const std::filesystem::path& path);

}  // namespace gatecraft
