// A door session on the virtual PC whose children are fakes: the fake records what EXEC
// gave it (host path, arguments, environment) and then does what the test says (time
// passing, the caller typing, the line dropping, staying resident), so no test needs a
// terminal or waits for real time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <portico/portico.h>
#include "pc/ems.h"
#include "pc/exec.h"
#include "pc/memory.h"
#include "support/vline.h"
#include "support/vpc_kernel.h"
#include "support/vpc_session.h"

struct FakeChild {
    std::string path;
    std::vector<std::string> argv;
    std::vector<std::string> envp;
};

inline std::vector<FakeChild> g_children;
// What the running child does; it returns how the child ended.
inline std::function<pc_dos_child()> g_child_body;

inline pc_dos_child RunFakeChild(const char *path, const char *const *argv, const char *const *envp)
{
    FakeChild child;
    child.path = path;
    for (size_t i = 0; argv[i] != nullptr; ++i)
        child.argv.emplace_back(argv[i]);
    for (size_t i = 0; envp[i] != nullptr; ++i)
        child.envp.emplace_back(envp[i]);
    g_children.push_back(child);
    return g_child_body ? g_child_body() : pc_dos_child{};
}

// The door's image: its PSP block from PSP:0100h, as bytes.
inline std::vector<uint8_t> DoorImage()
{
    const uint16_t psp = pc_mem_door_psp();
    const uint16_t paragraphs = pc_mem_word(static_cast<uint16_t>(psp - 1), kPcMcbSizeOffset);
    std::vector<uint8_t> image(static_cast<size_t>(paragraphs) * 16 - 0x100);
    pc_mem_read(pc_mem_address(psp, 0x100), image.data(), image.size());
    return image;
}

class SpawnSession : public ::testing::Test {
protected:
    VLine line;
    bool remote = false;

    void Start()
    {
        if (remote)
            vpc_kernel_start_remote(&line, vpc_kernel_recording_personality);
        else
            vpc_kernel_start_local(vpc_kernel_recording_personality);
        pc_mem_reset(nullptr);
        pc_ems_reset(nullptr);
        g_children.clear();
        g_child_body = nullptr;
        pc_dos_set_child_runner(RunFakeChild);
        pc_dos_set_child_paragraphs(0x1000);
    }
    void SetUp() override { Start(); }
    void TearDown() override
    {
        pc_dos_set_child_runner(nullptr);
        g_child_body = nullptr;
        vpc_kernel_stop();
    }

    // An empty file in the session's directory (or below it).
    static void MakeFile(const std::string &name, const std::string &bytes = "")
    {
        std::ofstream(session_dir() + "/" + name, std::ios::binary) << bytes;
    }
    // The session's directory as DOS writes it: "C:\tmp\...".
    static std::string DosDir(const std::string &below = "")
    {
        std::string dir = "C:" + session_dir() + (below.empty() ? "" : "/" + below);
        for (char &ch : dir)
            if (ch == '/')
                ch = '\\';
        return dir;
    }
};

class RemoteSpawnSession : public SpawnSession {
protected:
    void SetUp() override
    {
        remote = true;
        Start();
    }
};
