// The title strip: see title_strip_qt.h.
#include "shell/title_strip_qt.h"

#include <QHBoxLayout>
#include <QLabel>

#include "localisation/language_file.h"
#include "common/messages_qt.h"

namespace gatecraft {

TitleStrip::TitleStrip(const std::string& software_code, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("TitleStrip"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    // The Window colour is painted because autoFillBackground is set just above; without that the
    // strip would not show this palette's background.
    pal.setColor(QPalette::Window, QColor(0x1F, 0x3A, 0x5F));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);

    L_SW_Code = new QLabel(qtext(software_code), this);
    L_SW_Code->setObjectName(QStringLiteral("L_SW_Code"));
    QFont big = L_SW_Code->font();
    // The software code is bold at 1.8 times the default point size, and the caption is 1.2 times,
    // so the code stands out beside it.
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    L_SW_Code->setFont(big);

    L_Caption = new QLabel(this);
    L_Caption->setObjectName(QStringLiteral("L_Caption"));
    QFont medium = L_Caption->font();
    medium.setPointSizeF(medium.pointSizeF() * 1.2);
    L_Caption->setFont(medium);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->addWidget(L_SW_Code);
    row->addSpacing(16);
    // The stretch factor 1 gives the caption all the spare width, so the code keeps its natural
    // size on the left.
    row->addWidget(L_Caption, 1);
}

void TitleStrip::set_caption(const std::string& caption) { L_Caption->setText(qtext(label_text(caption))); }

}  // namespace gatecraft
