// TFAbout: the About window. Names the configurator, the model it serves, its
// version, software code and manual code, with the maker's logo and web link,
// or the customer brand's logo for the private-label profiles. Its texts are
// fixed, not translated.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace gatecraft {

class WindowContext;

class TFAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFAbout(const WindowContext& context, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label12 = nullptr;
    QLabel* Image2 = nullptr;       // the maker's logo
    QLabel* Label4 = nullptr;       // the maker's web address
    QLabel* Image_Brand = nullptr;  // the customer brand's logo
    QPushButton* LbButton1 = nullptr;

    void Label4Click();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();

    const WindowContext& context_;
};

// The two logos, drawn here rather than shipped as pictures.
QPixmap maker_logo();
QPixmap brand_logo();

}  // namespace gatecraft
