// Whether the program's standard error is a terminal: a person watching
// (progress rewritten in place) or a log or pipe (plain lines).
#pragma once

namespace gatecraft::platform {

bool stderr_is_terminal();

}  // namespace gatecraft::platform
