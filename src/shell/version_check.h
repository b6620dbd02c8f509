// The update check: the question the configurator asks the maker's update
// server (HTTP/1.0 GET of GetversionSW.asp with the software code) and the
// rules by which the answer means a newer configurator exists.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gatecraft {

inline constexpr int kVersionCheckTimeoutMs = 5000;

// Conv_Version: the number of a version text "d.ddd" ("2.407" -> 2407), read
// after the first blank when there is one ("VER. 2.408" -> 2408): its first,
// third, fourth and fifth characters as an integer text; -1 when the text is
// shorter than five characters or those are not a number.
int Conv_Version(std::string_view ver_str);

// The request's path and query for a profile ("/home/download/GetversionSW.asp?nomesw=CFG7410").
std::string version_request_target(int profile);

// The whole request as it goes on the wire: HTTP/1.0, no cookies, the Accept
// and User-Agent headers of the check, and the Host header for the server.
std::string version_request_text(int profile, std::string_view host);

// The body of a complete HTTP response with status 200; nothing for any other
// status or a response that is not HTTP (both count as an empty answer).
std::optional<std::string> http_response_body(std::string_view response);

// The answer rules: an empty answer or "VER. 0.000" (any case) is no newer
// version; otherwise newer exactly when both version numbers read and the
// server's is greater than the profile's own.
bool answer_means_newer(int profile, std::string_view answer);

}  // namespace gatecraft
