// A replaced ports.conf survives a power cut: the new file's bytes reach the disk before the
// rename puts it in place, and the rename with its folder after. The test binary stands in for
// the C library's fsync and rename (its own definitions win over the shared library's), notes
// each call in order, and passes it on.
#include "PortsFileEdit.h"
#include "TempFolder.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

struct Call {
    std::string what; // "fsync" or "rename"
    std::string path; // the file fsync'd, or where rename put it
    std::string text; // for fsync of a regular file: what it held
};

std::mutex calls_mutex;
std::vector<Call>* calls = nullptr; // set while a test records

std::string PathOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link, target, sizeof target);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "";
}

std::string TextOf(int fd) {
    std::string text;
    char buffer[512];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
}

void Note(Call call) {
    const std::lock_guard lock(calls_mutex);
    if (calls != nullptr) {
        calls->push_back(std::move(call));
    }
}

} // namespace

extern "C" int fsync(int fd) {
    Note(Call{"fsync", PathOf(fd), TextOf(fd)});
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int rename(const char* from, const char* to) {
    Note(Call{"rename", to, from});
    return ::renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace {

TEST(ReplaceFile, SyncsTheNewFileBeforeTheRenameAndTheFolderAfter) {
    test_files::TempFolder folder;
    const std::string path = folder.Write("qv5318/ports.conf", "ASRL1 = /dev/ttyS0\n");
    std::vector<Call> seen;
    {
        const std::lock_guard lock(calls_mutex);
        calls = &seen;
    }
    const std::string failure = qv5318_ports::ReplaceFile(path, "ASRL1 = /dev/ttyUSB0\n");
    {
        const std::lock_guard lock(calls_mutex);
        calls = nullptr;
    }
    ASSERT_EQ(failure, "");
    EXPECT_EQ(test_files::ReadText(path), "ASRL1 = /dev/ttyUSB0\n");
    ASSERT_EQ(seen.size(), 3u);
    // Compared without links, wherever the temporary folder leads.
    const auto real = [](const std::string& name) {
        return std::filesystem::weakly_canonical(name).string();
    };
    const std::string file = real(path);
    // The new file, whole, beside the old one...
    EXPECT_EQ(seen[0].what, "fsync");
    EXPECT_TRUE(real(seen[0].path).starts_with(file + ".")) << seen[0].path;
    EXPECT_EQ(seen[0].text, "ASRL1 = /dev/ttyUSB0\n");
    // ...then put in place...
    EXPECT_EQ(seen[1].what, "rename");
    EXPECT_EQ(real(seen[1].path), file);
    EXPECT_EQ(real(seen[1].text), real(seen[0].path));
    // ...then the folder that holds the rename.
    EXPECT_EQ(seen[2].what, "fsync");
    EXPECT_EQ(real(seen[2].path), real((folder.Path() / "qv5318").string()));
}

} // namespace
