// The update check's version numbers, answer rules and request.
#include "shell/version_check.h"

#include <gtest/gtest.h>

using namespace gatecraft;

namespace {

// Conv_Version returns -1 for any text it cannot read. Leading words, case and blanks around the
// number vary between the cases. A letter O in a digit place fails, while the comma in "2,407"
// does not.
TEST(ConvVersion, NumbersOfVersionTexts) {
    struct Case {
        const char* text;
        int number;
    };
    const Case cases[] = {
        {"2.407", 2407},     {"VER. 2.408", 2408}, {"ver. 3.000", 3000}, {"VER.   1.522  ", 1522},
        {"VER. 0.000", 0},   {"VER.", -1},         {"VER. ", -1},        {"2.40", -1},
        {"", -1},            {"VER. a.bcd", -1},   {"VER. 2,407", 2407},  // only positions 1, 3, 4, 5 count
        {"VER. 2.4O7", -1},  {"x 2.407 beta", 2407},
    };
    // The text is printed inside quotes so that an empty case, or one ending in blanks, can be
    // seen in a failure message.
    for (const Case& c : cases) EXPECT_EQ(Conv_Version(c.text), c.number) << '"' << c.text << '"';
}

// The number read from the answer is compared with the profile's own version: 2407 for profile 1
// and 3215 for profile 2. Only a strictly greater number means newer, so an equal number, 0.000 or
// an unreadable answer does not. Blanks and CR LF around the answer are tolerated.
TEST(VersionAnswer, NewerOnlyWhenTheServerSaysAGreaterVersion) {
    struct Case {
        int profile;
        const char* answer;
        bool newer;
    };
    const Case cases[] = {
        {1, "VER. 2.407", false},  // the same as profile 1's own
        {1, "VER. 2.408", true},
        {1, "VER. 3.000", true},
        {1, "VER. 2.406", false},
        {1, "ver. 0.000", false},  // "no version", whatever the case
        {1, "  VER. 0.000\r\n", false},
        {1, "VER.", false},        // nothing after it
        {1, "", false},
        {1, "<html>Not found</html>", false},
        {1, "\r\nVER. 2.500\r\n", true},
        {2, "VER. 3.215", false},  // profile 2's own is 3.215
        {2, "VER. 3.216", true},
        {1007, "VER. 2.408", true},  // 1007 asks with profile 1's code and version
        {1007, "VER. 1.600", false},
    };
    // The profile and the raw answer are printed so a failing case can be found.
    for (const Case& c : cases) EXPECT_EQ(answer_means_newer(c.profile, c.answer), c.newer) << c.profile << ' ' << c.answer;
}

// The request line, Host, Accept and User-Agent lines each end in CR LF, and an empty line closes
// the headers. The host text is copied into Host as given, port included. Profile 1007 asks with
// profile 1's program code.
TEST(VersionRequest, Http10GetWithTheCheckHeaders) {
    EXPECT_EQ(version_request_target(1), "/home/download/GetversionSW.asp?nomesw=CFG7410");
    EXPECT_EQ(version_request_target(1007), "/home/download/GetversionSW.asp?nomesw=CFG7410");
    EXPECT_EQ(version_request_target(6), "/home/download/GetversionSW.asp?nomesw=CFG7460");
    EXPECT_EQ(version_request_text(1, "updates.example:8080"),
              "GET /home/download/GetversionSW.asp?nomesw=CFG7410 HTTP/1.0\r\n"
              "Host: updates.example:8080\r\n"
              "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
              "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
              "\r\n");
}

// http_response_body gives a body only for a 200 status with a complete header block. A 200 with
// nothing after the blank line gives an empty body rather than none.
TEST(VersionRequest, OnlyAnOkResponseHasABody) {
    EXPECT_EQ(http_response_body("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\nVER. 2.408"), "VER. 2.408");
    EXPECT_EQ(http_response_body("HTTP/1.0 200 OK\r\n\r\n"), "");
    EXPECT_FALSE(http_response_body("HTTP/1.1 404 Not Found\r\n\r\nVER. 9.999"));
    EXPECT_FALSE(http_response_body("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"));  // cut off in the headers
    EXPECT_FALSE(http_response_body("VER. 2.408"));
    EXPECT_FALSE(http_response_body(""));
}

}  // namespace
