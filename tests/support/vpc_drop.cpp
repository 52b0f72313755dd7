/*
 * Gives a drop-file test a known starting state and takes it away again. Set-up moves the process
 * into a new temporary directory, fixes the clock and resets the kit's global state, so plain file
 * names resolve there; tear-down frees the buffers and goes back. In between, the text helpers
 * convert between line lists and CR LF bytes, and the file helpers work on paths under dir_.
 */
#include "vpc_drop.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <portico/portico.h>
#include "kit/session/ptinex.h"
#include "pc/clock.h"
#include "pc/env.h"

void DropFileTest::SetUp()
{
    oldDir_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "dropXXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp overwrites the X's in place, so it needs a writable, NUL-terminated copy; dir_ is
    // then read back from the same buffer.
    buffer.push_back('\0');
    ASSERT_NE(mkdtemp(buffer.data()), nullptr);
    dir_ = buffer.data();
    std::filesystem::current_path(dir_);
    pc_clock_use_virtual(kStartTime);
    for (const char *pszName : {"RA", "QUICK", "PCB", "BBS"})
        pc_dos_setenv(pszName, nullptr);
    // Zero-filled, so each line starts as an empty string; TearDown releases the buffers with
    // free.
    for (auto &psz : apszDropFileInfo)
        psz = static_cast<char *>(std::calloc(kPTDropFileLineSize, 1));
    std::memset(&pt_control, 0, sizeof(pt_control));
    pt_control.pt_node = 1;
    pt_control.pt_info_type = INFO_NONE;
    nStartupUnixTime = static_cast<INT32>(kStartTime);
}

void DropFileTest::TearDown()
{
    for (auto &psz : apszDropFileInfo) {
        std::free(psz);
        psz = nullptr;
    }
    // The directory is left before it is deleted, and the error code keeps a failed removal from
    // throwing.
    std::filesystem::current_path(oldDir_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::string DropFileTest::DosText(const std::vector<std::string> &lines)
{
    std::string text;
    for (const auto &line : lines)
        text += line + "\r\n";
    return text;
}

std::vector<std::string> DropFileTest::DosLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::string line;
    for (char ch : text) {
        if (ch == '\n') {
            // At most one CR is dropped, and empty lines are kept: A CR LF LF B gives "A", "" and
            // "B".
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += ch;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

void DropFileTest::WriteFile(const std::string &name, const std::string &bytes) const
{
    std::filesystem::create_directories(Path(name).parent_path());
    std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string DropFileTest::ReadFile(const std::string &name) const
{
    std::ifstream in(Path(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void DropFileTest::SetWriteTime(const std::string &name, int seconds) const
{
    auto when = std::chrono::system_clock::from_time_t(static_cast<time_t>(kStartTime + seconds));
    std::filesystem::last_write_time(Path(name), std::chrono::file_clock::from_sys(when));
}
