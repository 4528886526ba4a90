#include "FileTrust.h"

#include "NumberText.h"
#include "PortAccess.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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
        return "Not reading " + file + ": anyone may put files in its folder " + folder + " " +
               WritableDetail(mode) + ". Move it to a folder of your own.";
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

PathFacts FactsOf(const struct stat& info) {
    return PathFacts{info.st_uid, info.st_mode, 0};
}

PathFacts Judged(const TrustRules& rules, const std::string& path, const struct stat& info) {
    return rules.facts ? rules.facts(path) : FactsOf(info);
}

// The problem of the file itself: its owner, then its mode.
std::string FileProblem(const std::string& shown, const PathFacts& file, Owners owners,
                        const TrustRules& rules) {
    if (file.error != 0) {
        return CannotExamine(shown, "it", file.error);
    }
    if (!MayOwn(file.owner, owners, rules)) {
        return FileOwnedByAnother(shown, file.owner, owners);
    }
    if ((file.mode & kOthersWrite) != 0) {
        return FileWritableByOthers(shown, file.mode);
    }
    return "";
}

// The problem of the folders the walk went through, the nearest the file first.
std::string FoldersProblem(const std::string& shown, const PathWalk& walk, Owners owners,
                           const TrustRules& rules, const ShownPathText& shownPath) {
    const fs::path top = fs::path(rules.top).lexically_normal();
    for (auto step = walk.steps.rbegin(); step != walk.steps.rend(); ++step) {
        // A link is judged by the folder that holds it, and by those above where it leads,
        // which the walk went through as well.
        if (step->link || AboveTop(fs::path(step->path), top)) {
            continue;
        }
        const std::string shownFolder = shownPath(step->path);
        const PathFacts facts = Judged(rules, step->path, step->facts);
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

TrustedFile OpenTrustedFile(const std::string& path, Owners owners, const TrustRules& rules,
                            const ShownPathText& shownPath) {
    TrustedFile out;
    const std::string shown = shownPath(path);
    const PathWalk walk = WalkPath(path, true);
    if (!walk.Ok() || walk.missing) {
        if (walk.missing || walk.error == ENOENT || walk.error == ENOTDIR) {
            out.result = TrustedFile::Result::Missing;
            out.folderProblem = FoldersProblem(shown, walk, owners, rules, shownPath);
            return out;
        }
        out.result = TrustedFile::Result::Unreadable;
        out.error = walk.error;
        return out;
    }
    const auto refuse = [&out](std::string problem) {
        out.result = TrustedFile::Result::Refused;
        out.problem = std::move(problem);
        out.fd = FileDescriptor();
        return std::move(out);
    };
    if (walk.name.empty()) {
        return refuse("Not reading " + shown + ": it is a folder. Name the file in it.");
    }
    // Looked at before it is opened, as it is in the folder the walk judged.
    struct stat before {};
    if (::fstatat(walk.folder.Get(), walk.name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) {
        out.result =
            errno == ENOENT ? TrustedFile::Result::Missing : TrustedFile::Result::Unreadable;
        out.error = errno;
        return out;
    }
    const std::string reached = walk.Path();
    if (std::string problem = FileProblem(shown, Judged(rules, reached, before), owners, rules);
        !problem.empty()) {
        return refuse(std::move(problem));
    }
    if (std::string problem = FoldersProblem(shown, walk, owners, rules, shownPath);
        !problem.empty()) {
        return refuse(std::move(problem));
    }
    // O_NOFOLLOW: a link put there since the walk is not followed; O_NONBLOCK: a FIFO or a
    // device there never holds the read up.
    FileDescriptor fd(::openat(walk.folder.Get(), walk.name.c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (!fd.Valid() || ::fstat(fd.Get(), &opened) != 0) {
        out.result =
            errno == ENOENT ? TrustedFile::Result::Missing : TrustedFile::Result::Unreadable;
        out.error = errno;
        return out;
    }
    if (opened.st_dev != before.st_dev || opened.st_ino != before.st_ino) {
        return refuse("Not reading " + shown +
                      ": it was replaced while being opened. Try again, and check who else may "
                      "change its folder.");
    }
    // Judged once more on what was opened: its mode may have changed since.
    if (std::string problem = FileProblem(shown, Judged(rules, reached, opened), owners, rules);
        !problem.empty()) {
        return refuse(std::move(problem));
    }
    out.result = TrustedFile::Result::Opened;
    out.fd = std::move(fd);
    return out;
}

} // namespace qv5318
