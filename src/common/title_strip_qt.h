// The title strip at the top of the windows: the software code in large type
// (L_SW_Code) and a caption (L_Caption) beside or under it. Windows add their
// own controls to its layout (the main window's tool buttons).
#pragma once

#include <QFrame>
#include <string>

class QLabel;
class QVBoxLayout;

namespace gatecraft {

// How a window shows its strip.
struct TitleLook {
    bool band = false;           // white type on the dark band, edge to edge
    double code_scale = 1.4;     // the software code's size against the window font
    double caption_scale = 1.0;  // the caption's likewise
    bool caption_below = false;  // the caption under the code rather than beside it
};

// The main window and the project dialogs.
inline constexpr TitleLook kBandTitle{true, 1.8, 1.2, false};

class TitleStrip : public QFrame {
public:
    explicit TitleStrip(const std::string& software_code, QWidget* parent = nullptr, TitleLook look = {});

    void set_caption(const std::string& caption);

    QLabel* L_SW_Code;
    QLabel* L_Caption;
};

// The layout of a window under the band: the strip on top, edge to edge, and
// below it the returned body, inset from the window's edges, for the window's
// own controls; the body takes `body_stretch` of the height the window gains.
QVBoxLayout* body_below_strip(QWidget* window, TitleStrip* strip, int body_stretch = 1);

// The software code a window shows: the one the start-up read, else the
// profile's own (a window built before start-up, or in a test).
std::string shown_software_code(const std::string& software_code, int profile);

}  // namespace gatecraft
