// JSON texts for the commands that print --json: strings escaped (shared
// with decode and scan), numbers that are not finite printed as null.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

#include "scan_json.h"

namespace gatecraft::cli {

inline std::string json_number(long double v) {
    if (!std::isfinite(v)) return "null";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15Lg", v);
    return buf;
}

}  // namespace gatecraft::cli
