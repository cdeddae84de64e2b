// The test card keeps the kernel's rules for DRM master and magics, across processes.

#include "FakeDrm.h"
#include "Sandbox.h"

#include <grp.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <ostream>
#include <thread>
#include <utility>

namespace {

// Whether this process may set and drop master on any card, as root may: CAP_SYS_ADMIN in its
// effective set.
bool hasSysAdmin() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    return ::syscall(SYS_capget, &header, data) == 0 &&
           (data[CAP_TO_INDEX(CAP_SYS_ADMIN)].effective & CAP_TO_MASK(CAP_SYS_ADMIN)) != 0;
}

#define SKIP_WITHOUT_SYS_ADMIN()                                                                      \
    if (!hasSysAdmin()) GTEST_SKIP() << "sets and drops master as root does, which needs CAP_SYS_ADMIN"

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
    SKIP_WITHOUT_SYS_ADMIN();
    ASSERT_EQ(fake_drm_set_kernel(card().c_str(), FAKE_DRM_KERNEL_5_8), 0);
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
    SKIP_WITHOUT_SYS_ADMIN();
    ASSERT_EQ(fake_drm_set_kernel(card().c_str(), FAKE_DRM_KERNEL_5_8), 0);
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

// Whether a description is master is its own answer, whatever another one does meanwhile: one
// that never was master is not, while another takes master and lets it go again and again.
TEST_F(fakeDrm, MasterTakenMeanwhileIsNeverOnesOwn) {
    ASSERT_EQ(fake_drm_set_kernel(card().c_str(), FAKE_DRM_KERNEL_6_7), 0);
    const int holder = fake_drm_open(card().c_str());
    const int other = fake_drm_open(card().c_str());
    std::atomic<bool> done{false};
    std::thread flipping([holder, &done] {
        while (!done.load()) {
            fake_drm_drop_master(holder);
            fake_drm_set_master(holder);
        }
    });
    int seenAsMaster = 0;
    for (int i = 0; i < 20000; ++i) {
        seenAsMaster += fake_drm_is_master(other) == 1;
        seenAsMaster += fake_drm_auth_magic(other, 0) != -EACCES;
    }
    done.store(true);
    flipping.join();
    EXPECT_EQ(seenAsMaster, 0);
    ::close(holder);
    ::close(other);
}

// Before 5.8 a busy card refuses with EINVAL, later with EBUSY; a card never given a kernel keeps
// the oldest rules.
TEST_F(fakeDrm, BusyCardRefusesAsItsKernel) {
    SKIP_WITHOUT_SYS_ADMIN();
    const int holder = fake_drm_open(card().c_str());
    const int other = fake_drm_open(card().c_str());
    for (const auto& [kernel, refusal] : {std::pair{FAKE_DRM_KERNEL_BEFORE_5_8, EINVAL}, std::pair{FAKE_DRM_KERNEL_5_8, EBUSY},
                                          std::pair{FAKE_DRM_KERNEL_6_4, EBUSY}, std::pair{FAKE_DRM_KERNEL_6_7, EBUSY}}) {
        ASSERT_EQ(fake_drm_set_kernel(card().c_str(), kernel), 0);
        errno = 0;
        EXPECT_EQ(fake_drm_set_master(other), -1);
        EXPECT_EQ(errno, refusal) << "kernel rule " << kernel;
    }
    ::close(holder);
    ::close(other);
    const int fresh = fake_drm_open(otherCard().c_str());
    const int second = fake_drm_open(otherCard().c_str());
    errno = 0;
    EXPECT_EQ(fake_drm_set_master(second), -1);
    EXPECT_EQ(errno, EINVAL);
    ::close(fresh);
    ::close(second);
}

// As libdrm's drmIsMaster, which authorises magic 0 and takes any answer but EACCES for master:
// a descriptor that is not a card is "master" too.
TEST_F(fakeDrm, NotACard) {
    unsigned magic = 0;
    EXPECT_EQ(fake_drm_get_magic(-1, &magic), -EBADF);
    EXPECT_EQ(fake_drm_set_master(-1), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(fake_drm_drop_master(-1), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(fake_drm_is_master(-1), 1);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    EXPECT_EQ(fake_drm_auth_magic(ends[0], 0), -ENOTTY);
    EXPECT_EQ(fake_drm_is_master(ends[0]), 1);
    ::close(ends[0]);
    ::close(ends[1]);
}

// Dumb buffers, frame buffers and the CRTC, as the kernel keeps them.
class fakeDrmModeset : public fakeDrm {
protected:
    struct Buffer {
        uint32_t handle = 0;
        uint32_t pitch = 0;
        uint64_t size = 0;
        uint32_t fb = 0;
    };

    // A dumb buffer of the panel's size with a frame buffer on it, filled with pixel.
    static Buffer buffer(int fd, uint16_t pixel = 0, uint32_t width = FAKE_DRM_PANEL_WIDTH,
                         uint32_t height = FAKE_DRM_PANEL_HEIGHT) {
        Buffer b;
        EXPECT_EQ(fake_drm_create_dumb(fd, width, height, 16, &b.handle, &b.pitch, &b.size), 0);
        EXPECT_GE(b.pitch, width * 2);
        EXPECT_EQ(fake_drm_add_fb(fd, width, height, 16, 16, b.pitch, b.handle, &b.fb), 0);
        uint64_t offset = 0;
        EXPECT_EQ(fake_drm_map_dumb(fd, b.handle, &offset), 0);
        void* memory = fake_drm_map(b.size, fd, offset);
        EXPECT_NE(memory, MAP_FAILED);
        if (memory != MAP_FAILED) {
            auto* pixels = static_cast<uint16_t*>(memory);
            std::fill(pixels, pixels + b.size / 2, pixel);
            ::munmap(memory, b.size);
        }
        return b;
    }

    static int show(int fd, uint32_t fb) {
        uint32_t connector = FAKE_DRM_CONNECTOR;
        return fake_drm_set_crtc(fd, FAKE_DRM_CRTC, fb, 0, 0, &connector, 1, FAKE_DRM_PANEL_WIDTH,
                                 FAKE_DRM_PANEL_HEIGHT);
    }

    fake_drm_panel panel() const {
        fake_drm_panel state{};
        EXPECT_EQ(fake_drm_panel_state(card().c_str(), &state), 0);
        return state;
    }

    long pixel() const { return fake_drm_panel_pixel(card().c_str(), 3, 2); }
};

TEST_F(fakeDrmModeset, BuffersBelongToTheFileThatMadeThem) {
    const int mine = fake_drm_open(card().c_str());
    const int other = fake_drm_open(card().c_str());
    const Buffer b = buffer(mine);
    uint64_t offset = 0;
    uint32_t fb = 0;
    errno = 0;
    EXPECT_EQ(fake_drm_map_dumb(other, b.handle, &offset), -1);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(fake_drm_add_fb(other, FAKE_DRM_PANEL_WIDTH, FAKE_DRM_PANEL_HEIGHT, 16, 16, b.pitch, b.handle, &fb), -1);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(fake_drm_rm_fb(other, b.fb), -1);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(fake_drm_destroy_dumb(other, b.handle), -1);
    EXPECT_EQ(errno, ENOENT);

    // Another file's buffers get ids of their own; ids of buffers that went are not handed out again.
    const Buffer second = buffer(other);
    EXPECT_NE(second.handle, b.handle);
    EXPECT_NE(second.fb, b.fb);
    EXPECT_EQ(fake_drm_rm_fb(mine, b.fb), 0);
    EXPECT_EQ(fake_drm_destroy_dumb(mine, b.handle), 0);
    const Buffer third = buffer(mine);
    EXPECT_NE(third.fb, b.fb);
    EXPECT_NE(third.handle, b.handle);
    // A frame buffer larger than its dumb buffer, or of a format the card does not scan out.
    errno = 0;
    EXPECT_EQ(fake_drm_add_fb(mine, FAKE_DRM_PANEL_WIDTH, FAKE_DRM_PANEL_HEIGHT + 1, 16, 16, third.pitch, third.handle, &fb), -1);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(fake_drm_add_fb(mine, FAKE_DRM_PANEL_WIDTH, FAKE_DRM_PANEL_HEIGHT, 12, 16, third.pitch, third.handle, &fb), -1);
    EXPECT_EQ(errno, EINVAL);
    ::close(mine);
    ::close(other);
}

// Setting the mode needs master, on every kernel and whatever the caller's capabilities.
TEST_F(fakeDrmModeset, ModeSetNeedsMaster) {
    for (const fake_drm_kernel kernel :
         {FAKE_DRM_KERNEL_BEFORE_5_8, FAKE_DRM_KERNEL_5_8, FAKE_DRM_KERNEL_6_4, FAKE_DRM_KERNEL_6_7}) {
        ASSERT_EQ(fake_drm_set_kernel(card().c_str(), kernel), 0);
        const int master = fake_drm_open(card().c_str());
        const int other = fake_drm_open(card().c_str());
        const Buffer theirs = buffer(other, 0x07E0);
        errno = 0;
        EXPECT_EQ(show(other, theirs.fb), -1) << "kernel rule " << kernel;
        EXPECT_EQ(errno, EACCES);
        EXPECT_FALSE(panel().lit);
        // The master may show any file's frame buffer.
        EXPECT_EQ(show(master, theirs.fb), 0);
        EXPECT_TRUE(panel().lit);
        EXPECT_EQ(pixel(), 0x07E0);
        ::close(master);
        ::close(other);
    }
}

TEST_F(fakeDrmModeset, SettingTheCrtcChecksWhatItIsGiven) {
    const int fd = fake_drm_open(card().c_str());
    const Buffer b = buffer(fd, 0x001F);
    const Buffer small = buffer(fd, 0, FAKE_DRM_PANEL_WIDTH / 2, FAKE_DRM_PANEL_HEIGHT);
    uint32_t connector = FAKE_DRM_CONNECTOR;
    uint32_t wrongConnector = FAKE_DRM_CONNECTOR + 1;
    const struct {
        uint32_t crtc;
        uint32_t fb;
        uint32_t* connector;
        uint32_t width;
        int error;
    } refused[] = {
        {FAKE_DRM_CRTC + 1, b.fb, &connector, FAKE_DRM_PANEL_WIDTH, ENOENT},
        {FAKE_DRM_CRTC, b.fb + 100, &connector, FAKE_DRM_PANEL_WIDTH, ENOENT},
        {FAKE_DRM_CRTC, b.fb, &wrongConnector, FAKE_DRM_PANEL_WIDTH, ENOENT},
        {FAKE_DRM_CRTC, b.fb, &connector, FAKE_DRM_PANEL_WIDTH / 2, EINVAL},  // no mode of the panel
        {FAKE_DRM_CRTC, small.fb, &connector, FAKE_DRM_PANEL_WIDTH, ENOSPC},
    };
    for (const auto& r : refused) {
        errno = 0;
        EXPECT_EQ(fake_drm_set_crtc(fd, r.crtc, r.fb, 0, 0, r.connector, 1, r.width, FAKE_DRM_PANEL_HEIGHT), -1);
        EXPECT_EQ(errno, r.error);
        EXPECT_FALSE(panel().lit);
    }
    EXPECT_EQ(show(fd, b.fb), 0);
    const fake_drm_panel lit = panel();
    EXPECT_TRUE(lit.lit);
    EXPECT_EQ(lit.fb, b.fb);
    EXPECT_EQ(lit.owner, ::getpid());
    EXPECT_EQ(lit.master, ::getpid());
    EXPECT_EQ(lit.width, static_cast<uint32_t>(FAKE_DRM_PANEL_WIDTH));
    EXPECT_EQ(pixel(), 0x001F);
    EXPECT_EQ(fake_drm_panel_pixel(card().c_str(), FAKE_DRM_PANEL_WIDTH, 0), -1);
    EXPECT_EQ(fake_drm_set_crtc(fd, FAKE_DRM_CRTC, 0, 0, 0, nullptr, 0, 0, 0), 0);  // off
    EXPECT_FALSE(panel().lit);
    EXPECT_EQ(pixel(), -1);
    ::close(fd);
}

// Master changing hands leaves the CRTC as it was: the old master's picture stays until the new
// one sets its own, or until the frame buffer goes with the file that made it.
TEST_F(fakeDrmModeset, MasterChangingHandsChangesNothingOnTheCrtc) {
    ASSERT_EQ(fake_drm_set_kernel(card().c_str(), FAKE_DRM_KERNEL_6_7), 0);
    // Each file opens the card without a master and so has been master once: either may take it
    // back without CAP_SYS_ADMIN, and the test runs as any user.
    const int second = fake_drm_open(card().c_str());
    ASSERT_EQ(fake_drm_drop_master(second), 0);
    const int first = fake_drm_open(card().c_str());
    const Buffer a = buffer(first, 0xF800);
    const Buffer b = buffer(second, 0x07E0);
    ASSERT_EQ(show(first, a.fb), 0);
    ASSERT_EQ(fake_drm_drop_master(first), 0);
    ASSERT_EQ(fake_drm_set_master(second), 0);
    EXPECT_EQ(panel().fb, a.fb);
    EXPECT_EQ(pixel(), 0xF800);
    ::close(first);  // its frame buffer goes, and with it the picture
    EXPECT_FALSE(panel().lit);
    EXPECT_EQ(panel().master, ::getpid());
    // The frame buffer's id stays gone.
    errno = 0;
    EXPECT_EQ(show(second, a.fb), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(show(second, b.fb), 0);
    EXPECT_EQ(pixel(), 0x07E0);
    ::close(second);
    const fake_drm_panel after = panel();
    EXPECT_FALSE(after.lit);
    EXPECT_EQ(after.master, 0);
}

// However its frame buffer goes, a CRTC that scanned it out is off; a mapping of the card keeps the
// file, and with it the buffers, as the kernel's does.
enum class Gone { Removed, FileClosed, ProcessKilled, ClosedWhileMapped };

class fakeDrmScanout : public fakeDrmModeset, public ::testing::WithParamInterface<Gone> {};

TEST_P(fakeDrmScanout, PanelIsDarkOnceItsFrameBufferWent) {
    const int master = fake_drm_open(card().c_str());
    if (GetParam() == Gone::ProcessKilled) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int fd = fake_drm_open(card().c_str());
            const Buffer b = buffer(fd, 0x1234);
            ssize_t rc = ::write(ready[1], &b.fb, sizeof b.fb);
            (void)rc;
            ::pause();
            ::_exit(0);
        }
        uint32_t fb = 0;
        ASSERT_EQ(::read(ready[0], &fb, sizeof fb), static_cast<ssize_t>(sizeof fb));
        ASSERT_EQ(show(master, fb), 0);
        EXPECT_EQ(panel().owner, pid);
        EXPECT_EQ(pixel(), 0x1234);
        end(pid);
        ::close(ready[0]);
        ::close(ready[1]);
    } else {
        const int maker = fake_drm_open(card().c_str());
        const Buffer b = buffer(maker, 0x1234);
        ASSERT_EQ(show(master, b.fb), 0);
        EXPECT_EQ(pixel(), 0x1234);
        switch (GetParam()) {
            case Gone::Removed:
                EXPECT_EQ(fake_drm_rm_fb(maker, b.fb), 0);
                break;
            case Gone::FileClosed:
                ::close(maker);
                break;
            case Gone::ClosedWhileMapped: {
                uint64_t offset = 0;
                ASSERT_EQ(fake_drm_map_dumb(maker, b.handle, &offset), 0);
                void* memory = fake_drm_map(b.size, maker, offset);
                ASSERT_NE(memory, MAP_FAILED);
                ::close(maker);
                EXPECT_TRUE(panel().lit);
                ::munmap(memory, b.size);
                break;
            }
            case Gone::ProcessKilled:
                break;
        }
    }
    EXPECT_FALSE(panel().lit);
    EXPECT_EQ(panel().fb, 0u);
    EXPECT_EQ(pixel(), -1);
    ::close(master);
}

std::string goneName(const ::testing::TestParamInfo<Gone>& info) {
    static const char* const names[] = {"removed", "file_closed", "process_killed", "closed_while_mapped"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Ways, fakeDrmScanout,
                         ::testing::Values(Gone::Removed, Gone::FileClosed, Gone::ProcessKilled, Gone::ClosedWhileMapped),
                         goneName);

// Whether a caller may set and drop master is the kernel's permission rule, which depends on its
// version, the caller's CAP_SYS_ADMIN, whether the file has been master, and who opened it.
enum class Thread { Main, Second };
enum class Caller { Opener, OtherThread, MainThread, ForkedChild };

struct RuleCase {
    const char* name;
    fake_drm_kernel kernel;
    bool asUser;       // without capabilities
    bool wasMaster;    // the file was opened on a card without master
    Thread openedOn;
    Caller caller;
    int dropResult;    // errno of drop master, 0 when it succeeded (then set master succeeds too)
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class fakeDrmRule : public fakeDrm, public ::testing::WithParamInterface<RuleCase> {
protected:
    // In a forked child, as the case's user (root becomes "nobody"; any other user is one
    // already): opens the card and lets the caller drop master and then set it; exits with the
    // errno of the first refusal, 0 when both succeeded.
    int run(const RuleCase& c) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (c.asUser && ::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
                ::_exit(100);
            }
            const int holder = c.wasMaster ? -1 : fake_drm_open(card().c_str());
            int fd = -1;
            int result = 0;
            const auto dropThenSet = [&fd, &result, holder] {
                if (holder >= 0) {
                    // A file that never was master asks for it while another holds it.
                    result = fake_drm_set_master(fd) == 0 ? 0 : errno;
                    return;
                }
                result = fake_drm_drop_master(fd) == 0 ? 0 : errno;
                if (result == 0) {
                    result = fake_drm_set_master(fd) == 0 ? 0 : errno;
                }
            };
            const auto open = [&] {
                fd = fake_drm_open(card().c_str());
                if (c.caller == Caller::Opener) {
                    dropThenSet();
                }
            };
            if (c.openedOn == Thread::Second) {
                std::thread(open).join();
            } else {
                open();
            }
            if (c.caller == Caller::OtherThread) {
                std::thread(dropThenSet).join();
            } else if (c.caller == Caller::MainThread) {
                dropThenSet();
            } else if (c.caller == Caller::ForkedChild) {
                const pid_t child = ::fork();
                if (child == 0) {
                    dropThenSet();
                    ::_exit(result);
                }
                int status = 0;
                ::waitpid(child, &status, 0);
                result = WIFEXITED(status) ? WEXITSTATUS(status) : 101;
            }
            ::_exit(result);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 102;
    }
};

TEST_P(fakeDrmRule, SetAndDropMaster) {
    const RuleCase& c = GetParam();
    if (!c.asUser) {
        SKIP_WITHOUT_SYS_ADMIN();
    } else if (::geteuid() != 0 && hasSysAdmin()) {
        GTEST_SKIP() << "needs a caller without CAP_SYS_ADMIN: root, which becomes another user, or a user without it";
    }
    // Another user reaches the card.
    std::filesystem::permissions(tmp_.path(), std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
    ASSERT_EQ(fake_drm_set_kernel(card().c_str(), c.kernel), 0);
    EXPECT_EQ(run(c), c.dropResult);
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, fakeDrmRule,
    ::testing::Values(
        RuleCase{"root_before_5_8_other_thread", FAKE_DRM_KERNEL_BEFORE_5_8, false, true, Thread::Main, Caller::OtherThread, 0},
        RuleCase{"root_before_5_8_never_master_is_refused", FAKE_DRM_KERNEL_BEFORE_5_8, false, false, Thread::Main, Caller::Opener, EINVAL},
        RuleCase{"root_5_8_never_master_is_busy", FAKE_DRM_KERNEL_5_8, false, false, Thread::Main, Caller::Opener, EBUSY},
        RuleCase{"user_before_5_8_opener", FAKE_DRM_KERNEL_BEFORE_5_8, true, true, Thread::Main, Caller::Opener, EACCES},
        RuleCase{"user_5_8_opener", FAKE_DRM_KERNEL_5_8, true, true, Thread::Main, Caller::Opener, 0},
        RuleCase{"user_5_8_opener_thread_not_main", FAKE_DRM_KERNEL_5_8, true, true, Thread::Second, Caller::Opener, 0},
        RuleCase{"user_5_8_other_thread", FAKE_DRM_KERNEL_5_8, true, true, Thread::Main, Caller::OtherThread, EACCES},
        RuleCase{"user_5_8_never_master", FAKE_DRM_KERNEL_5_8, true, false, Thread::Main, Caller::Opener, EACCES},
        RuleCase{"user_6_4_main_thread_for_another", FAKE_DRM_KERNEL_6_4, true, true, Thread::Second, Caller::MainThread, 0},
        RuleCase{"user_6_4_opener_thread_not_main", FAKE_DRM_KERNEL_6_4, true, true, Thread::Second, Caller::Opener, EACCES},
        RuleCase{"user_6_4_other_thread", FAKE_DRM_KERNEL_6_4, true, true, Thread::Main, Caller::OtherThread, EACCES},
        RuleCase{"user_6_7_other_thread", FAKE_DRM_KERNEL_6_7, true, true, Thread::Main, Caller::OtherThread, 0},
        RuleCase{"user_6_7_never_master", FAKE_DRM_KERNEL_6_7, true, false, Thread::Main, Caller::Opener, EACCES},
        RuleCase{"user_6_7_forked_child", FAKE_DRM_KERNEL_6_7, true, true, Thread::Main, Caller::ForkedChild, EACCES}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// By full version, patch level included: 6.6 took the thread-group rule of 6.7 in 6.6.9.
TEST(fakeDrmKernel, VersionsNameTheirRule) {
    const std::pair<const char*, int> versions[] = {
        {"4.19", FAKE_DRM_KERNEL_BEFORE_5_8},
        {"5.7.19", FAKE_DRM_KERNEL_BEFORE_5_8},
        {"5.8", FAKE_DRM_KERNEL_5_8},
        {"6.1.0-18-armmp", FAKE_DRM_KERNEL_5_8},
        {"6.3.13", FAKE_DRM_KERNEL_5_8},
        {"6.4", FAKE_DRM_KERNEL_6_4},
        {"6.6", FAKE_DRM_KERNEL_6_4},
        {"6.6.8", FAKE_DRM_KERNEL_6_4},
        {"6.6.9", FAKE_DRM_KERNEL_6_7},
        {"6.6.63-rt48", FAKE_DRM_KERNEL_6_7},
        {"6.7", FAKE_DRM_KERNEL_6_7},
        {"6.12+deb13", FAKE_DRM_KERNEL_6_7},
        {"7", FAKE_DRM_KERNEL_6_7},
        {"latest", -1},
        {"", -1},
        {"6.", -1},
        {"6.6.x", -1},
        {"6.6.9.1", -1},
        {"6.6.9rc", -1},
    };
    for (const auto& [version, rule] : versions) {
        EXPECT_EQ(fake_drm_kernel_of_version(version), rule) << version;
    }
    EXPECT_EQ(fake_drm_kernel_of_version(nullptr), -1);
}

}  // namespace
