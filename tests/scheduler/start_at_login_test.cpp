// "Start at login" on the "Setting" page: the tick shows whether the autostart entry
// exists when the window opens, and writes or removes it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "platform/dialogs.h"
#include "platform/paths.h"
#include "scheduler/quorinform.h"
#include "support/files.h"

using namespace qd;
namespace fs = std::filesystem;

namespace {

using test::ReadFile;

class StartAtLogin : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel runs from sharing a folder, and any leftover from an
        // earlier run is removed first.
        dir_ = fs::temp_directory_path() / ("quorin-autostart-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "config");
        // The previous value is saved so TearDown can restore it, or unset the variable if it was
        // never set.
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            old_ = old;
        // The autostart entry is looked for under XDG_CONFIG_HOME, so pointing that at the test
        // folder puts the entry at the path Entry returns.
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        SetMessageResponder([this](TMsgDlgType, const std::string& text, unsigned) {
            messages_.push_back(text);
            return int(mrOk);
        });
    }
    void TearDown() override {
        SetMessageResponder(nullptr);
        if (old_.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        // The immutable flag that the second test may set would make remove_all fail, so it is
        // cleared first; its errors are dropped because the flag is often not set.
        std::system(("chattr -R -i '" + dir_.string() + "' 2>/dev/null").c_str());
        fs::remove_all(dir_);
    }
    std::unique_ptr<TQuorinForm> MakeForm() {
        // Each form reads its settings and job list from the test folder.
        return std::make_unique<TQuorinForm>((dir_ / "quorin.ini").string(),
                                             (dir_ / "quorin.Dat").string());
    }
    fs::path Entry() const { return dir_ / "config/autostart/quorin.desktop"; }

    fs::path dir_;
    std::string old_;
    std::vector<std::string> messages_;
};

TEST_F(StartAtLogin, TickWritesAndRemovesTheEntryAndShowsItAtOpen) {
    {
        auto form = MakeForm();
        EXPECT_EQ(form->StartAtLoginBox()->text(), "&Start at login");
        EXPECT_FALSE(form->StartAtLoginBox()->isChecked());
        form->StartAtLoginBox()->click();
        ASSERT_TRUE(fs::exists(Entry()));
        // The entry starts this same executable with --hidden, on a line of its own.
        EXPECT_NE(ReadFile(Entry()).find("\nExec=" + ParamStr0() + " --hidden\n"),
                  std::string::npos)
            << ReadFile(Entry());
    }
    auto form = MakeForm();
    EXPECT_TRUE(form->StartAtLoginBox()->isChecked());
    // Unticking deletes the entry, and no report is shown at any step.
    form->StartAtLoginBox()->click();
    EXPECT_FALSE(fs::exists(Entry()));
    EXPECT_FALSE(form->StartAtLoginBox()->isChecked());
    EXPECT_TRUE(messages_.empty());
}

// An autostart folder that cannot be written is reported, and the tick keeps showing
// what is on disk.
TEST_F(StartAtLogin, UnwritableFolderIsReportedAndTheTickFollowsTheDisk) {
    // The autostart folder exists before the form opens, so the box starts unticked because of the
    // missing file and not a missing folder.
    fs::create_directories(Entry().parent_path());
    auto form = MakeForm();
    // Setting the immutable flag needs privileges and a filesystem that supports it, so the test
    // is skipped where chattr fails.
    if (std::system(("chattr +i '" + Entry().parent_path().string() + "' 2>/dev/null").c_str()) !=
        0)
        GTEST_SKIP() << "chattr +i is not possible below " << dir_;
    // The write fails, one report naming the entry's path is shown, and the box stays unticked to
    // match the disk.
    form->StartAtLoginBox()->click();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find(Entry().string()), std::string::npos) << messages_[0];
    EXPECT_FALSE(form->StartAtLoginBox()->isChecked());
    EXPECT_FALSE(fs::exists(Entry()));
}

} // namespace
