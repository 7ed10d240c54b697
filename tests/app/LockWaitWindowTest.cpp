// The window while another process holds the Vantrell folder's lock past the bound: the run ends with the error
// box that names the folder, as every error of a save does.
#include "platform/rtl/FileSystemDetail.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/support/HeldLock.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class LockWaitWindowTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        StartService();
        rtl::detail::SetLockWaitLimit(std::chrono::milliseconds(300));
    }
    void TearDown() override {
        rtl::detail::SetLockWaitLimit(OldLimit);
        MainWindowFixture::TearDown();
    }

    const std::chrono::milliseconds OldLimit = rtl::detail::LockWaitLimit();
};

}  // namespace

TEST_F(LockWaitWindowTest, AFolderLockedPastTheBoundEndsTheRunWithAnErrorBoxNamingIt) {
    const std::filesystem::path vantrell = Install.VantrellFolder("ACME");
    std::filesystem::create_directories(vantrell);
    THeldLock other(vantrell.string(), std::chrono::seconds(30));
    ASSERT_TRUE(other.Held());
    auto frm = WindowOnAcme();
    frm->edtUsername->setText(sandbox::Username);
    frm->edtPassword->setText(sandbox::Password);
    TErrorBoxCatcher boxes;
    QTest::mouseClick(frm->Button1, Qt::LeftButton);
    EXPECT_EQ(boxes.Texts, std::vector<std::string>{vantrell.string() +
                                                    " is locked by another process; the run gave up waiting for it "
                                                    "after 300 milliseconds"});
    EXPECT_TRUE(Install.VantrellFiles("ACME").empty());
}
