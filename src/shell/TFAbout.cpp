// The About window.
#include "shell/TFAbout.h"

#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "common/button_row_qt.h"
#include "common/messages_qt.h"
#include "common/profile.h"
#include "common/window_context.h"
#include "shell/shell_state.h"

namespace gatecraft {

namespace {

// Both logos are this size in pixels. word_mark places the band, the ring and the text box
// relative to it, so changing it moves all three.
constexpr QSize kLogoSize(220, 64);

// A word mark on a band of colour: the logos of the maker and of the brand.
QPixmap word_mark(const QString& word, const QColor& from, const QColor& to, const QColor& accent) {
    // The pixmap starts transparent because a new pixmap's contents are undefined; the rounded
    // corners of the band then show the dialog behind them.
    QPixmap pixmap(kLogoSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs diagonally from the top-left corner (colour `from`) to the bottom-right
    // corner (colour `to`).
    QLinearGradient band(0, 0, kLogoSize.width(), kLogoSize.height());
    band.setColorAt(0, from);
    band.setColorAt(1, to);
    p.setBrush(band);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, kLogoSize.width(), kLogoSize.height()), 10, 10);
    // The ring sits at x 34, vertically centred (y 32 for the 64-pixel height). It is the accent
    // disc of radius 18 with a disc of radius 9 in the band's first colour drawn over it.
    p.setBrush(accent);
    p.drawEllipse(QPointF(34, kLogoSize.height() / 2.0), 18, 18);
    p.setBrush(from);
    p.drawEllipse(QPointF(34, kLogoSize.height() / 2.0), 9, 9);
    QFont font;
    font.setBold(true);
    font.setPixelSize(26);
    p.setFont(font);
    p.setPen(Qt::white);
    // The text box starts right of the ring at x 60 and is 154 pixels wide (220 - 66), leaving a
    // 6-pixel margin on the right.
    p.drawText(QRect(60, 0, kLogoSize.width() - 66, kLogoSize.height()), Qt::AlignVCenter | Qt::AlignLeft, word);
    return pixmap;
}

// Each label is parented to the dialog, so Qt frees it with the dialog. Its object name lets
// findChild locate it by that name.
QLabel* fixed_label(QWidget* parent, const char* name, const QString& text = QString()) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// This is true for exactly the two profile numbers listed. FormShow then shows the brand logo
// instead of the maker's logo and web link.
bool private_label(int profile) { return profile == 1001 || profile == 1007; }

}  // namespace

// Both logos share word_mark's layout and differ only in their word and their three colours.
QPixmap maker_logo() { return word_mark(QStringLiteral("ORVANE"), QColor(0, 70, 127), QColor(0, 130, 180), QColor(255, 170, 0)); }

QPixmap brand_logo() {
    return word_mark(QStringLiteral("Brightmark"), QColor(90, 20, 90), QColor(180, 60, 120), QColor(255, 220, 120));
}

// The dialog is built top to bottom: the title and model line, a three-row caption/value grid, the
// logos and link, then OK. The values stay empty until the FormShow call at the end.
TFAbout::TFAbout(const WindowContext& context, QWidget* parent) : QDialog(parent), context_(context) {
    setObjectName(QStringLiteral("TFAbout"));
    setWindowTitle(QStringLiteral("About..."));
    auto* root = new QVBoxLayout(this);

    Label1 = fixed_label(this, "Label1", QStringLiteral("Software Gatecraft "));
    QFont big = Label1->font();
    big.setBold(true);
    // The title is 1.5 times the default point size, so 9 pt becomes 13.5 pt.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    Label1->setFont(big);
    Label2 = fixed_label(this, "Label2");
    root->addWidget(Label1);
    root->addWidget(Label2);

    auto* grid = new QGridLayout;
    Label3 = fixed_label(this, "Label3", QStringLiteral("Version :"));
    Label10 = fixed_label(this, "Label10");
    Label6 = fixed_label(this, "Label6", QStringLiteral("Software Code : "));
    Label9 = fixed_label(this, "Label9");
    Label8 = fixed_label(this, "Label8", QStringLiteral("Document Code :"));
    Label12 = fixed_label(this, "Label12");
    grid->addWidget(Label3, 0, 0);
    grid->addWidget(Label10, 0, 1);
    grid->addWidget(Label6, 1, 0);
    grid->addWidget(Label9, 1, 1);
    grid->addWidget(Label8, 2, 0);
    grid->addWidget(Label12, 2, 1);
    // Only the value column stretches, so the captions keep their width and the values take the
    // rest.
    grid->setColumnStretch(1, 1);
    root->addLayout(grid);

    Image2 = fixed_label(this, "Image2");
    Image2->setPixmap(maker_logo());
    Label4 = fixed_label(this, "Label4", QStringLiteral("www.orvane.com"));
    QFont link = Label4->font();
    link.setUnderline(true);
    Label4->setFont(link);
    // The logo and the address behave as links. They get a pointing cursor and this dialog as
    // their event filter, which turns a click release into Label4Click.
    for (QLabel* l : {Image2, Label4}) {
        l->setCursor(Qt::PointingHandCursor);
        l->installEventFilter(this);
    }
    Image_Brand = fixed_label(this, "Image_Brand");
    Image_Brand->setPixmap(brand_logo());
    root->addWidget(Image2, 0, Qt::AlignHCenter);
    root->addWidget(Label4, 0, Qt::AlignHCenter);
    root->addWidget(Image_Brand, 0, Qt::AlignHCenter);

    LbButton1 = new QPushButton(QStringLiteral("OK"), this);
    LbButton1->setObjectName(QStringLiteral("LbButton1"));
    root->addLayout(right_aligned_row({LbButton1}));
    connect(LbButton1, &QPushButton::clicked, this, &QDialog::accept);
    FormShow();
}

// FormShow runs again on every showing, so the profile held in the context at that moment decides
// the texts and which logo appears.
void TFAbout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFAbout::FormShow() {
    // Exactly one logo is visible; the web address follows the maker's logo.
    const bool brand = private_label(context_.profile);
    Image_Brand->setVisible(brand);
    Image2->setVisible(!brand);
    Label4->setVisible(!brand);
    const ProfileInfo* info = find_profile(context_.profile);
    // The lambda reads one string field of the profile's entry through a pointer-to-member. An
    // unknown profile (null entry) leaves all four value labels empty.
    const auto text = [info](std::string_view ProfileInfo::*field) { return info ? qtext(info->*field) : QString(); };
    Label2->setText(text(&ProfileInfo::model_description));
    Label10->setText(text(&ProfileInfo::software_version));
    Label9->setText(text(&ProfileInfo::software_code));
    Label12->setText(text(&ProfileInfo::manual_code));
}

bool TFAbout::eventFilter(QObject* watched, QEvent* event) {
    // A mouse release on the address or the maker's logo opens the page and is consumed. Every
    // other event goes on to the base filter.
    if (event->type() == QEvent::MouseButtonRelease && (watched == Label4 || watched == Image2)) {
        Label4Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFAbout::Label4Click() {
    // The same page as the main window's maker link; none for the private labels.
    const std::string url = maker_home_url(context_.profile);
    // An empty address, as maker_home_url gives for some profiles, opens nothing.
    if (!url.empty()) QDesktopServices::openUrl(QUrl(qtext(url)));
}

}  // namespace gatecraft
