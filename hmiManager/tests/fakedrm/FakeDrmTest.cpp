// The test card keeps the kernel's rules for DRM master and magics, across processes.

#include "FakeDrm.h"
#include "Sandbox.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

class fakeDrm : public ::testing::Test {
protected:
    std::string card() const { return (tmp_.path() / "card0").string(); }
    std::string otherCard() const { return (tmp_.path() / "card1").string(); }

    // A child that opens the card (becoming master when nobody is) and then waits for SIGKILL,
    // SIGSTOP or its pipe to close; `takeMaster`: it also asks for master.
    pid_t holder(bool takeMaster, unsigned* magic = nullptr) {
        int ready[2];
        if (::pipe(ready) != 0) return -1;
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int fd = fake_drm_open(card().c_str());
            if (takeMaster) fake_drm_set_master(fd);
            unsigned m = 0;
            fake_drm_get_magic(fd, &m);
            ssize_t rc = ::write(ready[1], &m, sizeof m);
            (void)rc;
            ::pause();
            ::_exit(0);
        }
        unsigned m = 0;
        EXPECT_EQ(::read(ready[0], &m, sizeof m), static_cast<ssize_t>(sizeof m));
        if (magic != nullptr) *magic = m;
        ::close(ready[0]);
        ::close(ready[1]);
        return pid;
    }

    static void end(pid_t pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    qvn::testing::TempDir tmp_;
};

TEST_F(fakeDrm, FirstOpenerIsMasterAndMasterIsPerOpenFile) {
    const int first = fake_drm_open(card().c_str());
    const int second = fake_drm_open(card().c_str());
    EXPECT_EQ(fake_drm_is_master(first), 1);
    EXPECT_EQ(fake_drm_is_master(second), 0);
    EXPECT_EQ(fake_drm_set_master(first), 0);  // the holder asking again
    errno = 0;
    EXPECT_EQ(fake_drm_set_master(second), -1);
    EXPECT_EQ(errno, EBUSY);
    EXPECT_EQ(fake_drm_drop_master(second), -1);
    EXPECT_EQ(errno, EINVAL);

    EXPECT_EQ(fake_drm_drop_master(first), 0);
    EXPECT_EQ(fake_drm_card_has_master(card().c_str()), 0);
    EXPECT_EQ(fake_drm_set_master(second), 0);
    EXPECT_EQ(fake_drm_is_master(second), 1);
    EXPECT_EQ(fake_drm_set_master(first), -1);
    ::close(second);  // closing the card frees master
    EXPECT_EQ(fake_drm_card_has_master(card().c_str()), 0);
    EXPECT_EQ(fake_drm_set_master(first), 0);
    ::close(first);
}

TEST_F(fakeDrm, MasterOfALiveProcessIsBusyUntilItEndsHoweverItEnds) {
    for (const int signal : {SIGKILL, SIGTERM}) {
        const pid_t pid = holder(false);
        const int fd = fake_drm_open(card().c_str());
        EXPECT_EQ(fake_drm_is_master(fd), 0);
        ::kill(pid, SIGSTOP);  // a paused holder still holds it
        errno = 0;
        EXPECT_EQ(fake_drm_set_master(fd), -1);
        EXPECT_EQ(errno, EBUSY);
        ::kill(pid, signal);
        ::kill(pid, SIGCONT);
        ::waitpid(pid, nullptr, 0);
        EXPECT_EQ(fake_drm_card_has_master(card().c_str()), 0);
        EXPECT_EQ(fake_drm_set_master(fd), 0);
        ::close(fd);
    }
}

TEST_F(fakeDrm, MagicsAreAuthorisedOnlyByTheMasterAndOnlyFromTheSameCard) {
    const int master = fake_drm_open(card().c_str());
    unsigned magic = 0;
    const pid_t client = holder(false, &magic);
    ASSERT_NE(magic, 0u);
    unsigned again = 0;
    const int fd = fake_drm_open(card().c_str());
    EXPECT_EQ(fake_drm_get_magic(fd, &again), 0);
    EXPECT_NE(again, magic);  // one magic per open file
    unsigned same = 0;
    EXPECT_EQ(fake_drm_get_magic(fd, &same), 0);
    EXPECT_EQ(same, again);

    EXPECT_EQ(fake_drm_auth_magic(fd, magic), -EACCES);  // not master
    EXPECT_EQ(fake_drm_auth_magic(master, 0), -EINVAL);
    EXPECT_EQ(fake_drm_auth_magic(master, magic), 0);

    // A magic of another card, and one whose file is gone.
    const int elsewhere = fake_drm_open(otherCard().c_str());
    unsigned foreign = 0;
    ASSERT_EQ(fake_drm_get_magic(elsewhere, &foreign), 0);
    ::close(fd);
    EXPECT_EQ(fake_drm_auth_magic(master, again), -EINVAL);
    EXPECT_EQ(fake_drm_auth_magic(master, foreign + 100), -EINVAL);
    end(client);
    EXPECT_EQ(fake_drm_auth_magic(master, magic), -EINVAL);
    ::close(elsewhere);
    ::close(master);
}

TEST_F(fakeDrm, NotACard) {
    unsigned magic = 0;
    EXPECT_EQ(fake_drm_get_magic(-1, &magic), -EBADF);
    EXPECT_EQ(fake_drm_set_master(-1), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(fake_drm_is_master(-1), 0);
}

}  // namespace
