// Consistency of the description tables: rows sorted, ranges disjoint, codes
// inside the network editor's lists they index.
#include <gtest/gtest.h>

#include "scan/vif_tables.h"

using namespace gatecraft::scan;

namespace {

void expect_sorted_and_disjoint(std::span<const DescriptionRow> rows, const char* table) {
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_LE(rows[i].first, rows[i].last) << table << " row " << i;
        EXPECT_LE(rows[i].last, 0x7F) << table << " row " << i;
        if (i > 0) {
            EXPECT_GT(rows[i].first, rows[i - 1].last) << table << " row " << i;
        }
    }
}

TEST(VifTables, SortedAndDisjoint) {
    expect_sorted_and_disjoint(primary_vif_table(), "primary");
    expect_sorted_and_disjoint(fd_vife_table(), "FD");
    expect_sorted_and_disjoint(fb_vife_table(), "FB");
    expect_sorted_and_disjoint(combinable_vife_table(), "combinable");
}

// type_data indexes the 26 data groups; Type_Data_Vife the 152-entry VIFE
// list of the network editor (0 = none).
TEST(VifTables, CodesIndexTheEditorLists) {
    for (const auto& r : primary_vif_table()) EXPECT_TRUE(r.code >= -1 && r.code <= 25) << r.text;
    for (auto table : {fd_vife_table(), fb_vife_table(), combinable_vife_table()})
        for (const auto& r : table) EXPECT_TRUE(r.code == -1 || (r.code >= 1 && r.code <= 151)) << r.text;
}

TEST(VifTables, EveryCodeHasARow) {
    for (int c = 0; c < 128; ++c) {
        const auto code = static_cast<uint8_t>(c);
        EXPECT_LE(primary_vif_row(code).first, c);
        EXPECT_GE(primary_vif_row(code).last, c);
        EXPECT_GE(fd_vife_row(code).last, c);
        EXPECT_GE(combinable_vife_row(code).last, c);
    }
    EXPECT_EQ(fb_vife_row(0x06).text, "Reserved");  // a gap of the FB table
    EXPECT_EQ(fb_vife_row(0x06).code, -1);
}

TEST(VifTables, ExponentsFromTheCodeBits) {
    EXPECT_EQ(row_exponent(primary_vif_row(0x13), 0x13), -3);      // volume 10^(3-6)
    EXPECT_EQ(row_exponent(primary_vif_row(0x5A), 0x5A), -1);      // flow temperature 10^(2-3)
    EXPECT_EQ(row_exponent(fd_vife_row(0x5F), 0x5F), 3);           // amperes 10^(15-12)
    EXPECT_EQ(row_exponent(fb_vife_row(0x11), 0x11), 3);           // volume 10^(1+2)
    EXPECT_EQ(row_exponent(combinable_vife_row(0x7D), 0x7D), 3);   // times 1000
    EXPECT_EQ(row_exponent(primary_vif_row(0x78), 0x78), 0);       // fabrication number
}

}  // namespace
