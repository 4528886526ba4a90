// Where a test may keep a ports.conf that the driver, judging by its own rules up to /, reads:
// a folder that only this user or root may change, and every folder above it too. The build
// tree is one when it lies in such folders; a clone under /tmp (everyone's) is not, so then a
// private folder under the user's home serves.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test_files {

// The first folder from `path` up to / that someone but this user or root may change, as the
// driver judges a ports.conf's folders; empty when there is none.
std::string UntrustedFolder(std::filesystem::path path);

// `preferred` (made when missing) when it is trusted, else <home>/.cache/pyrova-tests (made with
// mode 0700), the home from the password database, since tests set HOME to their own folders.
// Throws std::runtime_error naming both folders and why when neither is.
std::filesystem::path TrustedScratch(const std::filesystem::path& preferred);

// Sets and unsets variables for the length of one test, and puts back what each was: tests that
// run one after another in one process see none of the others' values.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment();

    void Set(const std::string& name, const std::string& value);
    void Unset(const std::string& name);

private:
    void Save(const std::string& name);
    struct Saved {
        std::string name;
        bool was = false;
        std::string value;
    };
    std::vector<Saved> m_saved;
};

} // namespace test_files
