/*
 * Finds a folder whose owners and modes pass the check in UntrustedFolder, and confines
 * environment changes to one object's lifetime. TrustedScratch tries the preferred folder, then
 * one under the home folder, and throws with both reasons if neither will do. ScopedEnvironment
 * records a variable's state before first changing it and restores that state on destruction.
 */
#include "TrustedScratch.h"

#include <algorithm>
#include <cstdlib>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace test_files {

std::string UntrustedFolder(std::filesystem::path path) {
    for (; path.has_relative_path(); path = path.parent_path()) {
        struct stat info {};
        // A folder that cannot be examined counts as untrusted. 022 is the write bits of group and
        // others: 0755 & 022 is 0 and passes, while 0775 & 022 is 020 and does not.
        if (::stat(path.c_str(), &info) != 0 || (info.st_mode & 022) != 0 ||
            (info.st_uid != 0 && info.st_uid != ::geteuid())) {
            return path.string();
        }
    }
    return "";
}

namespace {

std::filesystem::path Home() {
    if (const passwd* user = ::getpwuid(::geteuid()); user != nullptr && user->pw_dir != nullptr) {
        return user->pw_dir;
    }
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : "";
}

} // namespace

std::filesystem::path TrustedScratch(const std::filesystem::path& preferred) {
    std::error_code error;
    std::filesystem::create_directories(preferred, error);
    // A failed creation is not reported above; the missing folder comes back here as the reason.
    const std::string preferredWhy = UntrustedFolder(preferred);
    if (preferredWhy.empty() && ::access(preferred.c_str(), W_OK | X_OK) == 0) {
        return preferred;
    }
    const std::filesystem::path home = Home();
    std::string homeWhy = "no home folder";
    if (!home.empty()) {
        const std::filesystem::path cache = home / ".cache";
        const std::filesystem::path scratch = cache / "pyrova-tests";
        ::mkdir(cache.c_str(), 0700);
        ::mkdir(scratch.c_str(), 0700);
        homeWhy = UntrustedFolder(scratch);
        if (homeWhy.empty() && ::access(scratch.c_str(), W_OK | X_OK) == 0) {
            return scratch;
        }
        if (homeWhy.empty()) {
            homeWhy = scratch.string() + " (not writable)";
        }
    }
    throw std::runtime_error("no folder where the driver trusts a ports.conf: others may change " +
                             (preferredWhy.empty() ? preferred.string() : preferredWhy) + " and " +
                             homeWhy);
}

ScopedEnvironment::~ScopedEnvironment() {
    for (auto saved = m_saved.rbegin(); saved != m_saved.rend(); ++saved) {
        if (saved->was) {
            ::setenv(saved->name.c_str(), saved->value.c_str(), 1);
        } else {
            ::unsetenv(saved->name.c_str());
        }
    }
}

void ScopedEnvironment::Save(const std::string& name) {
    // Later calls for the same name must not record a value that this object set itself.
    if (std::any_of(m_saved.begin(), m_saved.end(),
                    [&](const Saved& saved) { return saved.name == name; })) {
        return;
    }
    const char* value = std::getenv(name.c_str());
    // `was` tells a variable that was unset from one set to an empty string, since both store ""
    // as the value.
    m_saved.push_back(Saved{name, value != nullptr, value != nullptr ? value : ""});
}

void ScopedEnvironment::Set(const std::string& name, const std::string& value) {
    Save(name);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnvironment::Unset(const std::string& name) {
    Save(name);
    ::unsetenv(name.c_str());
}

} // namespace test_files
