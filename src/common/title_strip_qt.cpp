// The title strip: see title_strip_qt.h.
#include "common/title_strip_qt.h"

#include <QBoxLayout>
#include <QLabel>

#include "common/messages_qt.h"
#include "common/profile.h"

namespace gatecraft {

namespace {

void scale_font(QLabel* label, double scale, bool bold) {
    if (scale == 1.0 && !bold) return;  // the label keeps following the window's font
    QFont font = label->font();
    // The size multiplies the label's current point size: a 10 pt font with the band look's 1.8
    // gives an 18 pt code.
    if (scale != 1.0) font.setPointSizeF(font.pointSizeF() * scale);
    if (bold) font.setBold(true);
    label->setFont(font);
}

}  // namespace

TitleStrip::TitleStrip(const std::string& software_code, QWidget* parent, TitleLook look) : QFrame(parent) {
    setObjectName(QStringLiteral("TitleStrip"));
    // Auto-fill paints the palette's Window colour behind the strip, and WindowText turns the
    // labels' type white.
    if (look.band) {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(0x1F, 0x3A, 0x5F));
        pal.setColor(QPalette::WindowText, Qt::white);
        setPalette(pal);
    }

    L_SW_Code = new QLabel(qtext(software_code), this);
    L_SW_Code->setObjectName(QStringLiteral("L_SW_Code"));
    // The code label is always bold, so scale_font always gives it its own font.
    scale_font(L_SW_Code, look.code_scale, true);

    L_Caption = new QLabel(this);
    L_Caption->setObjectName(QStringLiteral("L_Caption"));
    scale_font(L_Caption, look.caption_scale, false);

    // The stacked look returns before the row is built, so neither the band's margins nor the
    // spacing apply to it.
    if (look.caption_below) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(L_SW_Code);
        column->addWidget(L_Caption);
        return;
    }
    auto* row = new QHBoxLayout(this);
    if (look.band) {
        row->setContentsMargins(12, 8, 12, 8);
    } else {
        row->setContentsMargins(0, 0, 0, 0);
    }
    row->addWidget(L_SW_Code);
    row->addSpacing(look.band ? 16 : 12);
    // Stretch 1 gives the caption all spare width, keeping the code at its natural width on the
    // left.
    row->addWidget(L_Caption, 1);
}

void TitleStrip::set_caption(const std::string& caption) { L_Caption->setText(qtext(caption)); }

QVBoxLayout* body_below_strip(QWidget* window, TitleStrip* strip, int body_stretch) {
    // The outer layout has no margins so the strip reaches the window's edges; only the body
    // carries the 16/12 inset.
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(strip);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 12, 16, 12);
    // The strip was added with stretch 0, so any positive body_stretch sends all gained height to
    // the body.
    outer->addLayout(body, body_stretch);
    return body;
}

std::string shown_software_code(const std::string& software_code, int profile) {
    // An empty code means none was read, so the profile's built-in code is shown.
    return software_code.empty() ? std::string(profile_info(profile).software_code) : software_code;
}

}  // namespace gatecraft
