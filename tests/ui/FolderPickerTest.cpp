#include "ovramac/platform/qt/QtFolderPicker.h"

#include "fixtures/TempDir.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>

namespace ovramac {
namespace {

using testing::TempDir;

// The picker in a home of its own, where Qt's user settings would go.
class FolderPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"})
            if (const char* value = std::getenv(name)) saved[name] = value;
        ::setenv("HOME", home.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, QString::fromStdString(home / ".config"));
        std::filesystem::create_directories(home / "work/chosen");
    }
    void TearDown() override {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"})
            saved.count(name) ? ::setenv(name, saved[name].c_str(), 1) : ::unsetenv(name);
        const auto userConfig = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, userConfig);
    }
    // Answers the dialog once it is up: what it showed, then `choose` or a cancel.
    void answer(std::optional<std::string> choose) {
        auto* timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, choose] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            timer->stop();
            timer->deleteLater();
            title = dialog->windowTitle();
            for (auto* button : dialog->findChildren<QPushButton*>())
                buttons << button->text();
            if (!choose) return dialog->reject();
            const auto folder = QString::fromStdString(*choose);
            // Inside the folder with nothing selected, as a user who opened it: the dialog gives the
            // folder it shows. (Selecting it from the folder above races the thread that reads the
            // folder's entries, and may give the folder above.)
            dialog->setDirectory(folder);
            static_cast<QDialog*>(dialog)->accept();
        });
        timer->start(10);
    }

    TempDir home;
    std::map<std::string, std::string> saved;
    QString title;
    QStringList buttons;
};

TEST_F(FolderPickerTest, AsksToApproveAProjectAndLeavesNoQtSettingsBehind) {
    QtFolderPicker picker;
    answer(home / "work/chosen");
    EXPECT_EQ(picker.chooseFolder("Approve Project"), home / "work/chosen");
    EXPECT_EQ(title, "Approve Project");
    EXPECT_TRUE(buttons.contains("Approve Project")) << buttons.join(", ").toStdString();

    answer(std::nullopt);
    EXPECT_EQ(picker.chooseFolder("Approve Project"), std::nullopt);

    // Qt's dialog would keep its history of folders in ~/.config/QtProject.conf.
    EXPECT_FALSE(std::filesystem::exists(home / ".config/QtProject.conf"));
    EXPECT_FALSE(std::filesystem::exists(home / ".config"));
}

} // namespace
} // namespace ovramac
