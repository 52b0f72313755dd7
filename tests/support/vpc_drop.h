// Test support for the drop-file readers and writers: a scratch directory that is the
// current directory, the virtual clock, the raw line buffers start-up would allocate,
// and helpers that write and read DOS text files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class DropFileTest : public ::testing::Test {
protected:
    static constexpr int64_t kStartTime = 1766400000;   // a Tuesday in December 2025

    void SetUp() override;
    void TearDown() override;

    // Joins the lines with CR LF (a DOS text file, as BBSes write them).
    static std::string DosText(const std::vector<std::string> &lines);
    // Splits a DOS text file into its lines (CR LF removed); a last line without a line
    // end still counts.
    static std::vector<std::string> DosLines(const std::string &text);

    std::filesystem::path Path(const std::string &name) const { return dir_ / name; }
    void WriteFile(const std::string &name, const std::string &bytes) const;
    void WriteLines(const std::string &name, const std::vector<std::string> &lines) const
    {
        WriteFile(name, DosText(lines));
    }
    std::string ReadFile(const std::string &name) const;
    // Sets a file's modification time to kStartTime + seconds.
    void SetWriteTime(const std::string &name, int seconds) const;

    std::filesystem::path dir_;
    std::filesystem::path oldDir_;
};
