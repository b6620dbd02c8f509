// Windows register themselves for gatecraft-screenshots in shots_<area>.cpp:
// the factory builds the window in a sample state, grabs it into the file and
// says whether that worked.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace gatecraft::shots {

using ShotFactory = std::function<bool(const QString& png_file)>;

struct Shot {
    std::string name;
    ShotFactory factory;
};

struct ShotRegistration {
    ShotRegistration(std::string name, ShotFactory factory);
};

std::vector<Shot>& registered_shots();

}  // namespace gatecraft::shots
