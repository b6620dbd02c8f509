// The update check's request and answer rules: see version_check.h.
#include "shell/version_check.h"

#include <algorithm>
#include <cctype>

#include "common/int_text.h"
#include "common/text_trim.h"
#include "common/profile.h"

namespace gatecraft {
namespace {

constexpr std::string_view kVersionPath = "/home/download/GetversionSW.asp";
constexpr std::string_view kAccept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
constexpr std::string_view kUserAgent = "Mozilla/3.0 (compatible; Indy Library)";
constexpr std::string_view kNoVersion = "VER. 0.000";

// Each char is cast to unsigned char before std::toupper, as that function requires for byte
// values above 127.
std::string upper(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

}  // namespace

// Example: "VER. 2.408" has a blank at index 4, which leaves "2.408", and the digits "2408" give
// 2408. "1.5" is under five characters and gives -1. The second character is never read.
int Conv_Version(std::string_view ver_str) {
    const size_t blank = ver_str.find(' ');
    std::string_view v = trim_blanks(blank == std::string_view::npos ? ver_str : ver_str.substr(blank + 1));
    if (v.size() < 5) return -1;
    const std::string digits{v[0], v[2], v[3], v[4]};
    const std::optional<int32_t> number = parse_int(digits);
    return number ? *number : -1;
}

std::string version_request_target(int profile) {
    const ProfileInfo* info = find_profile(profile);
    // An unknown profile leaves the query value empty rather than failing.
    return std::string(kVersionPath) + "?nomesw=" + std::string(info ? info->update_check_code : "");
}

std::string version_request_text(int profile, std::string_view host) {
    return "GET " + version_request_target(profile) + " HTTP/1.0\r\n" + "Host: " + std::string(host) + "\r\n" +
           "Accept: " + std::string(kAccept) + "\r\n" + "User-Agent: " + std::string(kUserAgent) + "\r\n\r\n";
}

std::optional<std::string> http_response_body(std::string_view response) {
    // "HTTP/1.x 200 ...", headers, an empty line, then the body up to the close.
    const size_t line_end = response.find("\r\n");
    if (line_end == std::string_view::npos || !response.starts_with("HTTP/")) return std::nullopt;
    const std::string_view status_line = response.substr(0, line_end);
    const size_t space = status_line.find(' ');
    // Only the three characters after the first blank of the status line are compared, so
    // "HTTP/1.0 200 OK" passes and "HTTP/1.0 404 Not Found" does not.
    if (space == std::string_view::npos || status_line.substr(space + 1, 3) != "200") return std::nullopt;
    const size_t body = response.find("\r\n\r\n");
    if (body == std::string_view::npos) return std::nullopt;
    // The body is everything after the first empty line, starting 4 bytes after the first CRLF
    // CRLF.
    return std::string(response.substr(body + 4));
}

bool answer_means_newer(int profile, std::string_view answer) {
    const std::string_view a = trim_blanks(answer);
    if (a.empty() || upper(a) == kNoVersion) return false;
    const ProfileInfo* info = find_profile(profile);
    if (!info) return false;
    const int own = Conv_Version(info->update_check_version);
    const int server = Conv_Version(a);
    // Example: own "2.407" gives 2407 and the server's "VER. 2.408" gives 2408, so the answer is
    // newer. Equal numbers, or either number unreadable, give false.
    return own != -1 && server != -1 && server > own;
}

}  // namespace gatecraft
