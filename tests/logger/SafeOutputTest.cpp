// Opening outputs: only regular files, never blocking on a FIFO or touching a device, links
// judged by who may have placed them, no appending to another user's file, files rewritten
// whole so that a reader sees the old one or the new one, and nothing left of a run that
// logged nothing.
#include "SafeOutput.h"

#include "LogOutput.h"
#include "TempFolder.h"
#include "TerminalDevice.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using qvlog::Format;
using test_files::ReadText;

const std::vector<int> kChannels{101, 102};
constexpr uid_t kOther = 65534; // nobody, as root makes "another user's" files and links

bool IsRoot() {
    return ::geteuid() == 0;
}

qvlog::LogRow Row() {
    qvlog::LogRow row;
    row.time = qvlog::SystemTime(std::chrono::seconds(1'767'225'600));
    row.readings = {21.5, 22.0};
    row.status = "ok";
    return row;
}

bool Exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

TEST(SafeOutput, ALinkIsFollowedOnlyWhereNobodyElseCouldHavePlacedIt) {
    struct Case {
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool follows;
    };
    constexpr uid_t kUser = 1000;
    constexpr uid_t kRoot = 0;
    const std::vector<Case> cases{
        {01777, kRoot, kUser, true},   // the user's own link in /tmp
        {01777, kRoot, kRoot, true},   // the folder owner's
        {01777, kRoot, kOther, false}, // somebody else's in /tmp: the kernel's rule
        {00777, kRoot, kOther, false}, // the same without the sticky bit
        {00775, kUser, kOther, false}, // a folder the group may write
        {00775, kOther, kOther, true}, // the folder owner's own link
        {00755, kOther, kOther, true}, // nobody else may write there
        {00755, kRoot, kOther, true},  // only the owner may write: whoever placed it was let
    };
    for (const Case& c : cases) {
        struct stat folder {};
        folder.st_mode = S_IFDIR | c.folderMode;
        folder.st_uid = c.folderOwner;
        EXPECT_EQ(qvlog::MayFollowLink(folder, c.linkOwner, kUser), c.follows)
            << std::oct << c.folderMode << std::dec << " owner " << c.folderOwner << " link "
            << c.linkOwner;
    }
}

TEST(SafeOutput, WhatIsNoRegularFileIsRefusedAtOnceWithoutBeingOpened) {
    test_files::TempFolder folder;
    const test_files::TerminalDevice device;
    const std::string fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder / "folder");
    std::filesystem::create_symlink(fifo, folder / "to-fifo");
    std::filesystem::create_symlink(device.Path(), folder / "to-device");
    // A reader on the FIFO, so that an open would not even fail: it must not happen at all.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    struct Case {
        std::string path;
        const char* append; // what appending says
        const char* whole;  // what rewriting it whole says
    };
    const std::vector<Case> cases{
        {fifo, "it is a FIFO, not a regular file (opening it could wait for a reader forever)",
         "it is a FIFO, not a regular file"},
        {device.Path(), "it is a character device, not a regular file",
         "it is a character device, not a regular file"},
        {folder / "to-fifo", "it is a FIFO, not a regular file", "it is a link to a FIFO"},
        {folder / "to-device", "it is a character device", "it is a link to a character device"},
        {folder / "folder", "it is a folder, not a regular file", "it is a folder"},
        {folder / "folder/", "names a folder, not a file", "names a folder, not a file"},
        {folder / "missing/log.csv", "cannot reach '", "cannot reach '"},
        {folder / "fifo/log.csv", "is a FIFO, not a folder", "is a FIFO, not a folder"},
    };
    for (const Case& c : cases) {
        const qvlog::AppendTarget target = qvlog::OpenAppendTarget(c.path);
        EXPECT_FALSE(target.fd) << c.path;
        EXPECT_NE(target.error.find(c.append), std::string::npos) << target.error;
        const std::string whole = qvlog::WriteWholeFile(c.path, "chart");
        EXPECT_NE(whole.find(c.whole), std::string::npos) << c.path << ": " << whole;
        EXPECT_EQ(qvlog::ReplaceProblem(c.path), whole);
    }
    char got = 0;
    EXPECT_LE(::read(reader, &got, 1), 0) << "nothing reached the FIFO's reader";
    ::close(reader);
    EXPECT_EQ(std::filesystem::directory_iterator(folder / "folder"),
              std::filesystem::directory_iterator())
        << "nothing was made inside the folder";
}

// A folder others may write, inside a private one, and a link in it to a file beside it: as
// root the link becomes another user's (lchown), which is then not followed; otherwise it is
// the user's own, which is.
struct SharedFolderLink {
    test_files::TempFolder folder;
    std::string shared = folder / "shared";
    std::string target = folder / "target.csv";
    std::string link = shared + "/log.csv";
    bool foreign = IsRoot();

    SharedFolderLink() {
        std::filesystem::create_directory(shared);
        ::chmod(shared.c_str(), 01777);
        std::filesystem::create_symlink(target, link);
        if (foreign) {
            EXPECT_EQ(::lchown(link.c_str(), kOther, kOther), 0);
        }
    }
};

TEST(SafeOutput, AnotherUsersLinkInAFolderOthersMayWriteIsNeverFollowed) {
    SharedFolderLink place;
    const std::string before = qvlog::HeaderText(Format::Csv, kChannels);
    // The target exists and holds a log of the same columns, so following would append.
    {
        const int fd = ::open(place.target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, before.data(), before.size()), static_cast<ssize_t>(before.size()));
        ::close(fd);
    }
    auto opened = qvlog::LogOutput::Open(place.link, Format::Csv, kChannels);
    if (place.foreign) {
        EXPECT_FALSE(opened.output);
        EXPECT_TRUE(opened.error.starts_with("cannot log into '" + place.link + "': the link '" +
                                             place.link + "' belongs to "))
            << opened.error;
        EXPECT_NE(opened.error.find("uid 65534) in a folder others may write, so anybody could "
                                    "have placed it there; it is not followed"),
                  std::string::npos)
            << opened.error;
    } else {
        ASSERT_TRUE(opened.output) << "the user's own link: " << opened.error;
        EXPECT_EQ(opened.output->Write(qvlog::RowText(Format::Csv, kChannels, Row())), "");
        opened.output.reset();
    }
    EXPECT_EQ(ReadText(place.target),
              place.foreign ? before : before + qvlog::RowText(Format::Csv, kChannels, Row()));

    // Rewritten whole, the link itself is replaced, whoever owns it; its target stays.
    const std::string targetBefore = ReadText(place.target);
    EXPECT_EQ(qvlog::WriteWholeFile(place.link, "<svg/>\n"), "");
    EXPECT_FALSE(std::filesystem::is_symlink(place.link));
    EXPECT_EQ(ReadText(place.link), "<svg/>\n");
    EXPECT_EQ(ReadText(place.target), targetBefore);

    // A linked folder on the way is judged alike.
    std::filesystem::create_directory(place.folder / "real");
    const std::string linkedFolder = place.shared + "/charts";
    std::filesystem::create_symlink(place.folder / "real", linkedFolder);
    if (place.foreign) {
        ASSERT_EQ(::lchown(linkedFolder.c_str(), kOther, kOther), 0);
    }
    const std::string problem = qvlog::WriteWholeFile(linkedFolder + "/night.svg", "<svg/>\n");
    EXPECT_EQ(problem.find("the link '" + linkedFolder + "' belongs to"),
              place.foreign ? 0u : std::string::npos)
        << problem;
    EXPECT_EQ(Exists(place.folder / "real/night.svg"), !place.foreign);
}

TEST(SafeOutput, AnotherUsersFileIsNotAppendedTo) {
    test_files::TempFolder folder;
    const std::string header = qvlog::HeaderText(Format::Csv, kChannels);
    const std::string path = folder.Write("theirs.csv", header);
    // Only root can give a file away; a user's own file is appended to either way.
    const bool theirs = IsRoot() && ::chown(path.c_str(), kOther, kOther) == 0;
    auto opened = qvlog::LogOutput::Open(path, Format::Csv, kChannels);
    EXPECT_EQ(!opened.output, theirs) << opened.error;
    if (theirs) {
        EXPECT_TRUE(opened.error.starts_with("cannot log into '" + path + "': it belongs to "))
            << opened.error;
        EXPECT_TRUE(opened.error.ends_with("uid 65534), not to you, and is not appended to; log "
                                           "into a file of your own (--output)"))
            << opened.error;
    }
    EXPECT_EQ(ReadText(path), header);
}

TEST(SafeOutput, AReaderSeesTheOldFileOrTheNewOneAndNeverTheTemporaryName) {
    test_files::TempFolder folder;
    const std::string path = folder / "qv5318.prom";
    // Large enough that a write in place would be seen half done.
    const std::string first(300'000, 'a');
    const std::string second(200'000, 'b');
    ASSERT_EQ(qvlog::WriteWholeFile(path, first), "");
    ::chmod(path.c_str(), 0640);
    std::atomic<bool> done{false};
    std::vector<std::string> problems;
    std::thread reader([&] {
        while (!done) {
            for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
                const std::string name = entry.path().filename();
                if (name.ends_with(".prom") && name != "qv5318.prom") {
                    problems.push_back("a reader of *.prom sees " + name);
                }
            }
            const std::string text = ReadText(path);
            if (text != first && text != second) {
                problems.push_back("a file of " + std::to_string(text.size()) + " bytes");
            }
        }
    });
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(qvlog::WriteWholeFile(path, i % 2 == 0 ? second : first), "");
    }
    done = true;
    reader.join();
    EXPECT_TRUE(problems.empty()) << problems.front();
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u) << "the file keeps its permissions";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file is left";
}

TEST(SafeOutput, ARewriteThatCannotBeWrittenWholeLeavesTheOldFileAndNoTemporaryOne) {
    // A full disk, as the process's file size limit makes it for any user: the write fails
    // part of the way.
    test_files::TempFolder folder;
    const std::string path = folder / "qv5318.prom";
    ASSERT_EQ(qvlog::WriteWholeFile(path, "old\n"), "");
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    void (*const oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string problem = qvlog::WriteWholeFile(path, std::string(100'000, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(problem.empty());
    EXPECT_EQ(ReadText(path), "old\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file is left";
}

TEST(SafeOutput, AFileThatGotNoRowIsLeftAsItWasFound) {
    const std::string header = qvlog::HeaderText(Format::Csv, kChannels);
    const std::string row = qvlog::RowText(Format::Csv, kChannels, Row());
    struct Case {
        const char* what;
        std::optional<std::string> before; // nullopt: no file
        bool writesRow;
        std::optional<std::string> after; // nullopt: no file
    };
    const std::vector<Case> cases{
        {"a new file without rows goes", std::nullopt, false, std::nullopt},
        {"an empty file stays empty", "", false, ""},
        {"a log stays as it was", header + row, false, header + row},
        {"a new file with a row stays", std::nullopt, true, header + row},
        {"an empty file with a row keeps it", "", true, header + row},
    };
    for (const Case& c : cases) {
        test_files::TempFolder folder;
        const std::string path = folder / "night.csv";
        if (c.before) {
            folder.Write("night.csv", *c.before);
        }
        auto opened = qvlog::LogOutput::Open(path, Format::Csv, kChannels);
        ASSERT_TRUE(opened.output) << opened.error;
        if (c.writesRow) {
            ASSERT_EQ(opened.output->Write(row), "");
        }
        EXPECT_EQ(opened.output->Close(), "");
        EXPECT_EQ(Exists(path), c.after.has_value()) << c.what;
        if (c.after) {
            EXPECT_EQ(ReadText(path), *c.after) << c.what;
        }
    }
}

} // namespace
