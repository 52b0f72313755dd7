// DOOR32.SYS: read into the control record, never written back, and the handle it names
// becomes the line in COM1 unless the sysop named one.
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

#include <portico/portico.h>
#include "kit/session/ptdropf.h"
#include "kit/session/ptinex.h"
#include "pc/env.h"
#include "pc/line.h"
#include "support/vline.h"
#include "support/vpc_drop.h"

namespace {

std::vector<std::string> Door32(const std::string &type, const std::string &handle,
                                const std::string &emulation = "1")
{
    return {type, handle, "38400", "The Analytical Engine", "17", "Ada Lovelace", "Countess",
            "100", "45", emulation, "3"};
}

struct Sockets {
    int door = -1, peer = -1;
    Sockets() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, &door), 0); }
    ~Sockets()
    {
        close(door);
        close(peer);
    }
    std::string Received() const
    {
        std::string out;
        char buf[256];
        for (ssize_t n; (n = recv(peer, buf, sizeof buf, MSG_DONTWAIT)) > 0;)
            out.append(buf, size_t(n));
        return out;
    }
};

class Door32Test : public DropFileTest {
protected:
    void SetUp() override
    {
        DropFileTest::SetUp();
        pc_dos_setenv("PORTICO_COM1", nullptr);
    }
    // The line COM1 now holds: it is opened and sent "hi"; what reaches the peer.
    static std::string SentThroughCom1(const Sockets &s)
    {
        pc_line *pLine = pc_line_get(0);
        if (pLine == nullptr || !pLine->open(pLine->ctx))
            return "<no line>";
        const std::string opening = s.Received();
        pLine->write(pLine->ctx, reinterpret_cast<const uint8_t *>("hi"), 2);
        return opening + "|" + s.Received();
    }
};

TEST_F(Door32Test, FillsTheCallerAndTheTerminal)
{
    WriteLines("door32.sys", Door32("2", "7", "1"));
    ASSERT_TRUE(PTReadDropFile());
    EXPECT_EQ(+pt_control.pt_info_type, INFO_DOOR32_SYS);
    EXPECT_EQ(+pt_control.port, 0);
    EXPECT_EQ(+pt_control.baud, 38400u);
    EXPECT_EQ(+pt_control.pt_connect_speed, 38400u);
    EXPECT_EQ(+pt_control.pt_open_handle, 7u);
    EXPECT_STREQ(pt_control.system_name, "The Analytical Engine");
    EXPECT_EQ(+pt_control.user_num, 17);
    EXPECT_STREQ(pt_control.user_name, "Ada Lovelace");
    EXPECT_STREQ(pt_control.user_handle, "Countess");
    EXPECT_EQ(+pt_control.user_security, 100);
    EXPECT_EQ(+pt_control.user_timelimit, 45);
    EXPECT_EQ(+pt_control.pt_node, 3);

    struct Case {
        const char *pszEmulation;
        BYTE btAnsi, btAvatar, btRip;
    } const cases[] = {
        // clang-format off
        {"0", 0, 0, 0}, {"1", 1, 0, 0}, {"2", 1, 1, 0}, {"3", 1, 0, 1}, {"4", 1, 0, 0},
        // clang-format on
    };
    for (const auto &c : cases) {
        WriteLines("door32.sys", Door32("0", "0", c.pszEmulation));
        ASSERT_TRUE(PTReadDropFile()) << c.pszEmulation;
        EXPECT_EQ(+pt_control.user_ansi, c.btAnsi) << c.pszEmulation;
        EXPECT_EQ(+pt_control.user_avatar, c.btAvatar) << c.pszEmulation;
        EXPECT_EQ(+pt_control.user_rip, c.btRip) << c.pszEmulation;
    }
}

TEST_F(Door32Test, LocalCallOpensNoLineAndTheFileIsNeverWrittenBack)
{
    WriteLines("DOOR32.SYS", Door32("0", "0"));
    const std::string before = ReadFile("DOOR32.SYS");
    ASSERT_TRUE(PTReadDropFile());
    EXPECT_EQ(+pt_control.port, -1);
    EXPECT_EQ(+pt_control.baud, 0u);
    EXPECT_EQ(pc_line_get(0), nullptr);
    pt_control.user_timelimit = 5;
    PTWriteDropFile();
    EXPECT_EQ(ReadFile("DOOR32.SYS"), before);
}

// The sysop who names a line (PORTICO_COM1, -P or -B) has a caller on it, whatever the
// BBS wrote on line 1.
TEST_F(Door32Test, ALocalCallGivesWayToTheSysopsLine)
{
    WriteLines("DOOR32.SYS", Door32("0", "0"));
    Sockets named;
    pc_dos_setenv("PORTICO_COM1", ("fd:" + std::to_string(named.door)).c_str());
    ASSERT_TRUE(PTReadDropFile());
    EXPECT_EQ(+pt_control.port, 0);
    EXPECT_EQ(+pt_control.baud, 38400u);
    EXPECT_EQ(SentThroughCom1(named), "|hi");
    pc_dos_setenv("PORTICO_COM1", nullptr);
    pc_line_attach(0, nullptr);

    for (WORD wPreSet : {kPTPreSetPort, kPTPreSetBPS}) {
        wPreSetInfo = wPreSet;
        pt_control.port = 1;
        ASSERT_TRUE(PTReadDropFile());
        EXPECT_EQ(+pt_control.port, wPreSet == kPTPreSetPort ? 1 : 0) << wPreSet;
        EXPECT_NE(+pt_control.baud, 0u) << wPreSet;
        EXPECT_EQ(pc_line_get(0), nullptr) << "no handle of the BBS's is plugged in";
    }
    wPreSetInfo = 0;
}

TEST_F(Door32Test, TheHandleBecomesCom1SpeakingTelnetOnlyForATelnetCall)
{
    struct Case {
        const char *pszType;
        bool bTelnet;
    } const cases[] = {{"2", true}, {"1", false}};
    for (const auto &c : cases) {
        Sockets s;
        pc_line_attach(0, nullptr);
        WriteLines("DOOR32.SYS", Door32(c.pszType, std::to_string(s.door)));
        ASSERT_TRUE(PTReadDropFile()) << c.pszType;
        const std::string got = SentThroughCom1(s);
        // A TELNET line opens with its option offers (IAC WILL ...); a raw one sends none.
        EXPECT_EQ(got.rfind(c.bTelnet ? "\xFF\xFB" : "|", 0), 0u) << c.pszType << ": " << got;
        EXPECT_EQ(got.substr(got.find('|')), "|hi") << c.pszType;
        pc_line_attach(0, nullptr);
    }
}

TEST_F(Door32Test, TheSysopsLineWins)
{
    // PORTICO_COM1 names another handle: the drop file's is not used.
    Sockets theirs, named;
    pc_dos_setenv("PORTICO_COM1", ("fd:" + std::to_string(named.door)).c_str());
    WriteLines("DOOR32.SYS", Door32("2", std::to_string(theirs.door)));
    ASSERT_TRUE(PTReadDropFile());
    EXPECT_EQ(SentThroughCom1(named), "|hi");
    EXPECT_EQ(theirs.Received(), "");
    pc_dos_setenv("PORTICO_COM1", nullptr);

    // A line already plugged in stays.
    VLine line;
    vline_attach(&line, 0);
    ASSERT_TRUE(PTReadDropFile());
    EXPECT_EQ(pc_line_get(0)->ctx, static_cast<void *>(&line));

    // -P names the port: the port stays, and nothing is plugged in for the handle.
    pc_line_attach(0, nullptr);
    wPreSetInfo = kPTPreSetPort;
    pt_control.port = 2;
    ASSERT_TRUE(PTReadDropFile());
    EXPECT_EQ(+pt_control.port, 2);
    EXPECT_EQ(pc_line_get(0), nullptr);
    wPreSetInfo = 0;
}

TEST_F(Door32Test, HandleMinusOneIsTheSysopsLineWhenOneIsNamed)
{
    // A BBS that cannot pass its socket writes -1; the sysop's PORTICO_COM1 is the line.
    Sockets named;
    pc_dos_setenv("PORTICO_COM1", ("fd:" + std::to_string(named.door)).c_str());
    WriteLines("DOOR32.SYS", Door32("2", "-1"));
    ASSERT_TRUE(PTReadDropFile());
    EXPECT_EQ(+pt_control.port, 0);
    EXPECT_NE(+pt_control.baud, 0u);
    EXPECT_EQ(SentThroughCom1(named), "|hi");
    pc_dos_setenv("PORTICO_COM1", nullptr);

    // -P names the port for it as well.
    pc_line_attach(0, nullptr);
    wPreSetInfo = kPTPreSetPort;
    pt_control.port = 1;
    ASSERT_TRUE(PTReadDropFile());
    EXPECT_EQ(+pt_control.port, 1);
    wPreSetInfo = 0;
}

TEST_F(Door32Test, ARemoteCallWithNoSpeedIsStillRemote)
{
    auto lines = Door32("2", "0");
    lines[2] = "0";
    WriteLines("DOOR32.SYS", lines);
    ASSERT_TRUE(PTReadDropFile());
    EXPECT_NE(+pt_control.baud, 0u);
}

TEST_F(Door32Test, BadAndPartialFilesAreRefusedAndLeftAlone)
{
    auto partial = Door32("2", "3");
    partial.pop_back();
    const std::vector<std::string> cases[] = {
        partial,
        Door32("3", "3"),        // no such kind of line
        Door32("telnet", "3"),   // not a number
        Door32("2", "-1"),       // no handle, and no line for COM1 either
        Door32("2", "-2"),
        Door32("2", "3 and 4"),
        Door32("2", "70000"),
        {"COM1:", "38400", "8", "1", "19200"},   // another format under this name
    };
    for (const auto &lines : cases) {
        WriteLines("DOOR32.SYS", lines);
        const std::string before = ReadFile("DOOR32.SYS");
        EXPECT_FALSE(PTReadDropFile()) << lines[0] << " " << lines[1];
        PTWriteDropFile();
        EXPECT_EQ(ReadFile("DOOR32.SYS"), before);
        EXPECT_EQ(pc_line_get(0), nullptr);
    }
}

TEST_F(Door32Test, SearchedAfterTheOtherFormatsByTheSameRules)
{
    // The newest-file rule: a later candidate must be more than 10 seconds newer.
    WriteLines("door.sys", {"JANE DOE", "1", "2400", "30", "G"});
    WriteLines("Door32.Sys", Door32("0", "0"));
    SetWriteTime("door.sys", 0);
    SetWriteTime("Door32.Sys", 10);
    ASSERT_TRUE(PTReadDropFile());
    EXPECT_EQ(+pt_control.pt_info_type, INFO_DOOR_SYS_SHORT);
    SetWriteTime("Door32.Sys", 30);
    ASSERT_TRUE(PTReadDropFile());
    EXPECT_EQ(+pt_control.pt_info_type, INFO_DOOR32_SYS);

    // Named with -D, whatever the letter case and whatever else is beside it.
    SetWriteTime("Door32.Sys", 0);
    SetWriteTime("door.sys", 100);
    std::snprintf(pt_control.info_path, sizeof pt_control.info_path, "%s", Path("DOOR32.SYS").c_str());
    ASSERT_TRUE(PTReadDropFile());
    EXPECT_EQ(+pt_control.pt_info_type, INFO_DOOR32_SYS);
}

}   // namespace
