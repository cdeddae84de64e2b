#include <qvn/common/service/ProcessAttributes.h>

#include <grp.h>
#include <pwd.h>
#include <sys/capability.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace qvn::common::service {

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), "setProcessAttributes: " + what);
}

std::size_t bufferSize(int name) {
    const long n = sysconf(name);
    return n > 0 ? static_cast<std::size_t>(n) : 16384;
}

struct CapDeleter {
    void operator()(cap_t c) const { cap_free(c); }
};

}  // namespace

void setProcessAttributes(const ProcessAttrs& attrs, const std::string& processName) {
    // Look everything up before changing anything, so a bad record leaves the process as it is.
    struct passwd pw {};
    struct passwd* pwResult = nullptr;
    std::vector<char> pwBuf(bufferSize(_SC_GETPW_R_SIZE_MAX));
    int rc;
    while ((rc = getpwnam_r(attrs.user.c_str(), &pw, pwBuf.data(), pwBuf.size(), &pwResult)) == ERANGE) {
        pwBuf.resize(pwBuf.size() * 2);
    }
    if (rc != 0 || pwResult == nullptr) {
        throw std::runtime_error("setProcessAttributes: unknown user '" + attrs.user + "'");
    }
    const uid_t uid = pw.pw_uid;

    struct group gr {};
    struct group* grResult = nullptr;
    std::vector<char> grBuf(bufferSize(_SC_GETGR_R_SIZE_MAX));
    while ((rc = getgrnam_r(attrs.group.c_str(), &gr, grBuf.data(), grBuf.size(), &grResult)) == ERANGE) {
        grBuf.resize(grBuf.size() * 2);
    }
    if (rc != 0 || grResult == nullptr) {
        throw std::runtime_error("setProcessAttributes: unknown group '" + attrs.group + "'");
    }
    const gid_t gid = gr.gr_gid;

    std::vector<cap_value_t> caps;
    for (int c : attrs.capabilities) {
        if (!cap_valid(c)) {
            throw std::runtime_error("setProcessAttributes: invalid capability " + std::to_string(c));
        }
        caps.push_back(static_cast<cap_value_t>(c));
    }

    // Keep the permitted set across the uid change; the effective set is rebuilt below.
    if (prctl(PR_SET_KEEPCAPS, 1L, 0L, 0L, 0L) != 0) fail("prctl(PR_SET_KEEPCAPS)");
    if (initgroups(attrs.user.c_str(), gid) != 0) fail("initgroups for '" + attrs.user + "'");
    if (setresgid(gid, gid, gid) != 0) fail("setresgid to '" + attrs.group + "'");
    if (setresuid(uid, uid, uid) != 0) fail("setresuid to '" + attrs.user + "'");
    if (prctl(PR_SET_KEEPCAPS, 0L, 0L, 0L, 0L) != 0) fail("prctl(PR_SET_KEEPCAPS)");

    std::unique_ptr<std::remove_pointer_t<cap_t>, CapDeleter> set(cap_init());
    if (!set) fail("cap_init");
    if (!caps.empty()) {
        if (cap_set_flag(set.get(), CAP_PERMITTED, static_cast<int>(caps.size()), caps.data(), CAP_SET) != 0 ||
            cap_set_flag(set.get(), CAP_EFFECTIVE, static_cast<int>(caps.size()), caps.data(), CAP_SET) != 0) {
            fail("cap_set_flag");
        }
    }
    cap_reset_ambient();  // no ambient capabilities beyond the listed ones; fails harmlessly on old kernels
    if (cap_set_proc(set.get()) != 0) fail("cap_set_proc (capabilities not held before the switch?)");

    if (!processName.empty() && prctl(PR_SET_NAME, processName.c_str(), 0L, 0L, 0L) != 0) {
        fail("prctl(PR_SET_NAME)");
    }
}

}  // namespace qvn::common::service
