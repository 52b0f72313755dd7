// The virtual PC's platform pieces for tests: a virtual clock, a scratch directory
// that is the current directory, and raw access to the files in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

// Wall time the virtual clock starts at: Monday 3 March 2025, 12:00:00 UTC.
inline constexpr int64_t kVpcPlatEpoch = 1741003200;

// Switches to the virtual clock (and back afterwards) and runs the test in a fresh
// scratch directory that is the current directory; the directory is removed after.
class VpcPlatTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A path inside the scratch directory.
    std::filesystem::path Path(const std::string& name) const { return scratch_ / name; }
    // Writes or reads a file's raw bytes (no DOS translation).
    void WriteRaw(const std::string& name, const std::string& bytes) const;
    std::string ReadRaw(const std::string& name) const;
    bool Exists(const std::string& name) const;
    void MakeDir(const std::string& name) const;

    std::filesystem::path scratch_;
    std::filesystem::path old_cwd_;
};
