/*
 * Goes through the recorded steps of a walked path in order and turns the first unacceptable one
 * into a refusal with its fix and detail; links and folders are judged by different rules.
 */
#include "TracePath.h"

#include "DetailText.h"
#include "PortAccess.h"

#include <cstdio>

namespace qv5318 {
namespace {

constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;
constexpr uid_t kRoot = 0;

std::string Writable(mode_t mode) {
    char text[48];
    std::snprintf(text, sizeof text, "(%s-writable, mode %04o)",
                  (mode & S_IWOTH) != 0 ? "world" : "group", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string Shown(const std::string& path) {
    return Printable(path, 128);
}

} // namespace

std::optional<TraceRefusal> RefuseTracePath(const std::vector<WalkStep>& steps, uid_t user) {
    const std::string fix = "Name a file in a folder only you or root may change";
    for (const WalkStep& step : steps) {
        const uid_t owner = step.facts.st_uid;
        if (step.link) {
            const bool shared = (step.within.st_mode & kOthersWrite) != 0;
            // With user 1000, a link of uid 1001 in root's folder of mode 1777 is refused; one
            // owned by the folder's owner passes.
            if (shared && owner != user && owner != kRoot && owner != step.within.st_uid) {
                return TraceRefusal{fix, "its way passes the link " + Shown(step.path) + " of " +
                                             DescribeOwner(owner) +
                                             ", in a folder others may write"};
            }
            // A link's own mode, 0777 on Linux, would fail the folder test below.
            continue;
        }
        if (owner != user && owner != kRoot) {
            return TraceRefusal{fix, "its folder " + Shown(step.path) + " belongs to " +
                                         DescribeOwner(owner)};
        }
        // The sticky bit keeps others from renaming or removing entries they don't own, so 1777
        // passes while 0775 is refused as group-writable.
        if ((step.facts.st_mode & kOthersWrite) != 0 && (step.facts.st_mode & S_ISVTX) == 0) {
            return TraceRefusal{fix, "others may write its folder " + Shown(step.path) + " " +
                                         Writable(step.facts.st_mode)};
        }
    }
    return std::nullopt;
}

} // namespace qv5318
