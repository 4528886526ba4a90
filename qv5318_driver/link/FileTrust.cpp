#include "FileTrust.h"

#include "NumberText.h"
#include "PortAccess.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qv5318 {
namespace fs = std::filesystem;
namespace {

constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;

std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// "(world-writable, mode 0666)": which others may write, and the mode to check it against.
std::string WritableDetail(mode_t mode) {
    return std::string("(") + ((mode & S_IWOTH) != 0 ? "world" : "group") + "-writable, mode " +
           ModeText(mode) + ")";
}

std::string WhoMayOwn(Owners owners) {
    return owners == Owners::AdministratorOnly ? "root" : "you or root";
}

// The messages, each in the order: what happened, what to do, the detail.

std::string FileWritableByOthers(const std::string& file, mode_t mode) {
    return "Not reading " + file + ": others may write it. Run chmod go-w " + file + " " +
           WritableDetail(mode) + ".";
}

std::string FolderWritableByOthers(const std::string& file, const std::string& folder,
                                   mode_t mode) {
    if ((mode & S_ISVTX) != 0) {
        // A shared folder such as /tmp: taking the others' write away is not the fix.
        return "Not reading " + file + ": anyone may put files in its folder " + folder +
               ". Move it to a folder of your own " + WritableDetail(mode) + ".";
    }
    return "Not reading " + file + ": others may write its folder " + folder + ". Run chmod go-w " +
           folder + " " + WritableDetail(mode) + ".";
}

std::string FileOwnedByAnother(const std::string& file, uid_t owner, Owners owners) {
    const std::string fix = owners == Owners::AdministratorOnly
                                ? "As root, run chown root " + file
                                : "Replace it with a file of your own";
    return "Not reading " + file + ": it belongs to " + DescribeOwner(owner) + ", not " +
           WhoMayOwn(owners) + ". " + fix + ".";
}

std::string FolderOwnedByAnother(const std::string& file, const std::string& folder, uid_t owner,
                                 Owners owners) {
    const std::string fix = owners == Owners::AdministratorOnly
                                ? "As root, run chown root " + folder
                                : "Move it to a folder of your own";
    return "Not reading " + file + ": its folder " + folder + " belongs to " +
           DescribeOwner(owner) + ", not " + WhoMayOwn(owners) + ". " + fix + ".";
}

std::string CannotExamine(const std::string& file, const std::string& what, int error) {
    return "Not reading " + file + ": " + what + " cannot be examined. Check that it is there (" +
           std::strerror(error) + ").";
}

bool MayOwn(uid_t owner, Owners owners, const TrustRules& rules) {
    return owner == rules.administrator ||
           (owners == Owners::UserOrAdministrator && owner == rules.user);
}

// Whether `folder` lies above `top`, where the rules stop looking.
bool AboveTop(const fs::path& folder, const fs::path& top) {
    if (folder == top) {
        return false;
    }
    const std::string above = folder.string();
    const std::string below = top.string();
    return above == "/" || below.starts_with(above + "/");
}

// The folders above `path`, nearest first, up to /.
void AddFoldersAbove(fs::path path, std::vector<fs::path>& folders) {
    while (path.has_relative_path()) {
        path = path.parent_path();
        if (std::find(folders.begin(), folders.end(), path) == folders.end()) {
            folders.push_back(path);
        }
    }
}

} // namespace

PathFacts StatFacts(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return PathFacts{0, 0, errno};
    }
    return PathFacts{info.st_uid, info.st_mode, 0};
}

TrustRules ProcessTrustRules() {
    TrustRules rules;
    rules.user = ::geteuid();
    return rules;
}

std::string DistrustReason(const std::string& path, Owners owners, const TrustRules& rules,
                           const std::function<std::string(const std::string&)>& shownPath) {
    const std::string shown = shownPath(path);
    const PathFacts file = rules.facts(path);
    if (file.error != 0) {
        return CannotExamine(shown, "it", file.error);
    }
    if (!MayOwn(file.owner, owners, rules)) {
        return FileOwnedByAnother(shown, file.owner, owners);
    }
    if ((file.mode & kOthersWrite) != 0) {
        return FileWritableByOthers(shown, file.mode);
    }
    // The folders the name passes through, then those above the file a link leads to.
    std::error_code error;
    const fs::path named = fs::absolute(path, error).lexically_normal();
    std::vector<fs::path> folders;
    AddFoldersAbove(named, folders);
    const fs::path real = fs::canonical(named, error);
    if (!error && real != named) {
        AddFoldersAbove(real, folders);
    }
    const fs::path top = fs::path(rules.top).lexically_normal();
    for (const fs::path& folder : folders) {
        if (AboveTop(folder, top)) {
            continue;
        }
        const std::string shownFolder = shownPath(folder.string());
        const PathFacts facts = rules.facts(folder.string());
        if (facts.error != 0) {
            return CannotExamine(shown, "its folder " + shownFolder, facts.error);
        }
        if (!MayOwn(facts.owner, owners, rules)) {
            return FolderOwnedByAnother(shown, shownFolder, facts.owner, owners);
        }
        if ((facts.mode & kOthersWrite) != 0) {
            return FolderWritableByOthers(shown, shownFolder, facts.mode);
        }
    }
    return "";
}

} // namespace qv5318
