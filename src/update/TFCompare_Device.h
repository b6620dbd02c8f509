// TFCompare_Device: what a gateway holds against the open project. The user
// picks the images read back from the gateway; the window lists every
// difference the core finds (compare_project_with_image_files), told in the
// language's words, or says that the gateway holds the project.
#pragma once

#include <QDialog>
#include <filesystem>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace gatecraft {

class WindowContext;

class TFCompare_Device : public QDialog {
    Q_OBJECT
public:
    explicit TFCompare_Device(const WindowContext& context, QWidget* parent = nullptr);

    void Set_Lang();
    // Compares the open project with these images and shows the verdict; an
    // image or project that cannot be read is an error box naming it.
    void compare(const std::vector<std::filesystem::path>& files);

    QLabel* L_Images = nullptr;
    QLabel* L_Files = nullptr;
    QPushButton* Btn_Choose = nullptr;
    QListWidget* LB_Differences = nullptr;
    QLabel* L_Verdict = nullptr;
    QPushButton* Btn_Close = nullptr;

private:
    void Btn_ChooseClick();

    const WindowContext& context_;
};

}  // namespace gatecraft
