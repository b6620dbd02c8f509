// The communication parameters as the settings window shows them, as lines of
// text: the groups and rows the window shows for the model and the current
// choices, each with its caption from the text table and its value as the
// control shows it (a list's entry, a check box as enabled or disabled, an address as four
// octets).
#pragma once

#include <string>
#include <vector>

#include "common/text_source.h"
#include "parameters/pargen.h"

namespace gatecraft::report {

struct SettingLine {
    std::string group;  // the window's group caption
    std::string label;
    std::string value;
};

std::vector<SettingLine> settings_sheet(const GeneralParameters& params, int profile, const TextSource& texts);

// The state of a check box, "enabled" or "disabled", in the language of `texts`.
std::string enabled_text(bool enabled, const TextSource& texts);

}  // namespace gatecraft::report
