#include <qvn/common/service/ProcessAttributes.h>

#include <grp.h>
#include <pwd.h>
#include <sys/capability.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <linux/capability.h>

#include <stdexcept>
#include <system_error>

using qvn::common::service::ProcessAttrs;
using qvn::common::service::setProcessAttributes;

TEST(commonProcessAttributes, RefusesUnknownUserGroupAndCapabilityWithoutChangingAnything) {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    const struct ProcessCase {
        ProcessAttrs attrs;
    } cases[] = {
        {{"no-such-user-qvn", "root", {}}},
        {{"root", "no-such-group-qvn", {}}},
        {{"root", "root", {9999}}},
        {{"root", "root", {-1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attrs.user + ":" + c.attrs.group);
        EXPECT_THROW(setProcessAttributes(c.attrs, ""), std::runtime_error);
        EXPECT_EQ(getuid(), uid);
        EXPECT_EQ(getgid(), gid);
    }
}

namespace {
// Runs `body` in a child process; the result is the child's exit status (0 = success).
template <typename F>
int inChild(F body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}
}  // namespace

TEST(commonProcessAttributes, SwitchesUserGroupsAndKeepsExactlyTheListedCapabilities) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to switch users";
    if (getpwnam("nobody") == nullptr || getgrnam("nogroup") == nullptr) GTEST_SKIP() << "no nobody:nogroup";
    const uid_t nobody = getpwnam("nobody")->pw_uid;
    const gid_t nogroup = getgrnam("nogroup")->gr_gid;

    const int status = inChild([&] {
        try {
            setProcessAttributes({"nobody", "nogroup", {CAP_SYS_TIME}}, "qvn-proc-test");
        } catch (...) {
            return 1;
        }
        uid_t r, e, s;
        gid_t gr, ge, gs;
        getresuid(&r, &e, &s);
        getresgid(&gr, &ge, &gs);
        if (r != nobody || e != nobody || s != nobody) return 2;
        if (gr != nogroup || ge != nogroup || gs != nogroup) return 3;
        // Supplementary groups are those of the user, not root's.
        gid_t groups[64];
        const int n = getgroups(64, groups);
        for (int i = 0; i < n; ++i) {
            if (groups[i] == 0) return 4;
        }
        cap_t caps = cap_get_proc();
        for (int c = 0; c <= CAP_LAST_CAP; ++c) {
            cap_flag_value_t eff = CAP_CLEAR, perm = CAP_CLEAR, inh = CAP_CLEAR;
            cap_get_flag(caps, c, CAP_EFFECTIVE, &eff);
            cap_get_flag(caps, c, CAP_PERMITTED, &perm);
            cap_get_flag(caps, c, CAP_INHERITABLE, &inh);
            const cap_flag_value_t want = c == CAP_SYS_TIME ? CAP_SET : CAP_CLEAR;
            if (eff != want || perm != want || inh != CAP_CLEAR) {
                cap_free(caps);
                return 5;
            }
        }
        cap_free(caps);
        // Having dropped CAP_SETUID, the process cannot get root back.
        if (setuid(0) == 0) return 6;
        return 0;
    });
    EXPECT_EQ(status, 0);
}

TEST(commonProcessAttributes, ThrowsWhenTheSwitchIsNotPermitted) {
    if (geteuid() != 0) {
        EXPECT_THROW(setProcessAttributes({"root", "root", {}}, ""), std::system_error);
        return;
    }
    // As root: drop to nobody first (in a child), then a second switch back to root must fail.
    const int status = inChild([] {
        try {
            setProcessAttributes({"nobody", "nogroup", {}}, "");
        } catch (...) {
            return 1;
        }
        try {
            setProcessAttributes({"root", "root", {}}, "");
        } catch (const std::system_error&) {
            return getuid() == 0 ? 3 : 0;
        } catch (...) {
            return 4;
        }
        return 2;
    });
    EXPECT_EQ(status, 0);
}
