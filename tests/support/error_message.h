// The wording of a gatecraft::Error, for tests that check what a failure says
// (the file, the element, the value it names).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/error.h"

namespace gatecraft::testing {

// The message of the gatecraft::Error `action` throws. When it throws none the
// test fails with `if_none` and the text is empty, so the checks of its
// wording fail as well.
template <typename Action>
std::string error_message(Action&& action, std::string_view if_none = "no error") {
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    }
    ADD_FAILURE() << if_none;
    return {};
}

}  // namespace gatecraft::testing
