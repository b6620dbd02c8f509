// The title strip at the top of every window: the software code in large
// type (L_SW_Code) and a caption beside it.
#pragma once

#include <QFrame>
#include <string>

class QLabel;

namespace gatecraft {

class TitleStrip : public QFrame {
public:
    TitleStrip(const std::string& software_code, QWidget* parent = nullptr);

    void set_caption(const std::string& caption);

    QLabel* L_SW_Code;
    QLabel* L_Caption;
};

}  // namespace gatecraft
