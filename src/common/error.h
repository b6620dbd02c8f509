// The one exception type of the core: a failed parse or a required conversion
// that fails abandons the operation with a message that names the file, the
// element or record, the attribute and the text found.
#pragma once

#include <stdexcept>
#include <string>

namespace gatecraft {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace gatecraft
