// Reading the fields of a project file quickly: a name table built at compile
// time maps an attribute or element name to its field number in one hashed
// probe, so each element's attribute list is walked once into a fixed array
// of values instead of being searched by name for every field; and the common
// integer texts (plain decimal digits) are read without going through the
// general integer-text reader, which still handles everything else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include <pugixml.hpp>

#include "common/int_text.h"

namespace gatecraft {

// Field names `names[0..N)` and their numbers; unknown names give -1.
template <size_t N>
class NameIndex {
public:
    static_assert(N < 127, "field numbers are kept in one signed byte");

    constexpr explicit NameIndex(const std::array<std::string_view, N>& names) : names_(names) {
        for (auto& s : slots_) s = -1;
        for (size_t i = 0; i < N; ++i) {
            size_t at = hash(names[i]) & kMask;
            while (slots_[at] >= 0) at = (at + 1) & kMask;
            slots_[at] = static_cast<int8_t>(i);
        }
    }

    constexpr int find(std::string_view name) const {
        for (size_t at = hash(name) & kMask;; at = (at + 1) & kMask) {
            const int i = slots_[at];
            if (i < 0) return -1;
            if (names_[static_cast<size_t>(i)] == name) return i;
        }
    }

    constexpr std::string_view name(size_t i) const { return names_[i]; }

private:
    // FNV-1a; at most a quarter of the slots are taken, so probes stay short.
    static constexpr uint32_t hash(std::string_view s) {
        uint32_t h = 2166136261u;
        for (char c : s) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
        return h;
    }
    static constexpr size_t slot_count() {
        size_t n = 16;
        while (n < 4 * N) n *= 2;
        return n;
    }
    static constexpr size_t kMask = slot_count() - 1;

    std::array<std::string_view, N> names_;
    std::array<int8_t, slot_count()> slots_{};
};

// The integer-text rule, with the plain decimal texts of up to nine digits
// (nearly every value of a project file) read directly.
inline bool plain_decimal(const char* text, uint32_t& value) {
    uint32_t v = 0;
    int i = 0;
    for (; i < 10; ++i) {
        const unsigned d = static_cast<unsigned char>(text[i]) - unsigned{'0'};
        if (d > 9) break;
        v = v * 10 + d;
    }
    value = v;
    return i > 0 && i < 10 && text[i] == '\0';
}

inline std::optional<int64_t> parse_int64_fast(const char* text) {
    uint32_t v;
    if (plain_decimal(text, v)) return v;
    return parse_int64(text);
}

inline std::optional<int32_t> parse_int_fast(const char* text) {
    uint32_t v;
    if (plain_decimal(text, v)) return static_cast<int32_t>(v);
    return parse_int(text);
}

// Whether the zero-terminated `z` is `name`.
inline bool same_name(const char* z, std::string_view name) {
    for (size_t i = 0; i < name.size(); ++i) {
        if (z[i] != name[i]) return false;  // also stops at the end of a shorter z
    }
    return z[name.size()] == '\0';
}

// Reads the attributes of a run of elements of one kind (all nodes, or all
// variables) into fixed arrays by field number. The editor writes every
// element's attributes in the same order, so the reader remembers which field
// followed which and checks that guess first; any other order still works
// through the name table.
template <size_t N>
class FieldReader {
public:
    explicit FieldReader(const NameIndex<N>& index) : index_(index) { next_.fill(0); }

    const NameIndex<N>& index() const { return index_; }

    // The zero-terminated values of `element` by field number, null where the
    // attribute is missing; an attribute that appears twice counts with its
    // first value, as a search by name finds it.
    void read(pugi::xml_node element, std::array<const char*, N>& values) {
        values.fill(nullptr);
        size_t previous = N;  // the start of the list
        for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
            const char* name = a.name();
            const char* value = a.value();
            size_t field = next_[previous];
            const std::string_view expected = index_.name(field);
            // pugixml leaves names and values inside the parsed text, each value
            // after its name; with just `="` between them (as the editor writes),
            // the bytes up to the value are there to compare in one go.
            const bool adjacent = reinterpret_cast<uintptr_t>(value) - reinterpret_cast<uintptr_t>(name) ==
                                  expected.size() + 2;
            const bool hit = adjacent ? std::memcmp(name, expected.data(), expected.size()) == 0 &&
                                            name[expected.size()] == '\0'
                                      : same_name(name, expected);
            if (!hit) {
                const int found = index_.find(name);
                if (found < 0) continue;  // an attribute the compiler does not read
                field = static_cast<size_t>(found);
                next_[previous] = static_cast<uint8_t>(field);
            }
            if (!values[field]) values[field] = value;
            previous = field;
        }
    }

private:
    const NameIndex<N>& index_;
    std::array<uint8_t, N + 1> next_;  // the field seen after each field (N: first)
};

}  // namespace gatecraft
