// The key decoder against random input: keys of the table, keys of today's terminals,
// control sequences that no entry knows, lone ESCs and text, interleaved, split across
// arrivals and delayed. Every text character comes out, in order, and every key as its key.
#include "terminal_fixture.h"

#include <random>
#include <vector>

#include <portico/portico.h>
#include "kit/terminal/ptgetin.h"

namespace {

using Event = std::pair<int, int>;   // (type, code)

struct Token {
    std::string bytes;
    std::vector<Event> expected;
    bool needs_pause_after;   // a lone ESC: whatever follows within the latency joins it
};

struct Arrival {
    uint64_t ms;
    char byte;
};

class InputPropertyTest : public TerminalTest {
protected:
    void SetUp() override { Remote(VpcTerm::kAnsi); }

    static Token Key(const char *pszBytes, int nScan)
    {
        return {pszBytes, {{kPTEventExtendedKey, nScan}}, false};
    }

    // Every text byte: printable ASCII, code page 437 letters and lines, and the control
    // characters that are no key (Ctrl-V alone is left out: it waits for ever for a Tab).
    static std::vector<BYTE> TextBytes()
    {
        std::vector<BYTE> text;
        for (int ch = 1; ch < 256; ++ch) {
            if (ch == 0x1b || ch == 0x7f || ch == 0x16) continue;
            bool bKey = false;
            for (const tPTKeySequence &Entry : aKeySequences)
                bKey = bKey || (Entry.pszSequence[0] == ch && Entry.pszSequence[1] == '\0');
            if (!bKey) text.push_back(static_cast<BYTE>(ch));
        }
        return text;
    }

    static std::vector<Token> Tokens()
    {
        std::vector<Token> tokens;
        for (const tPTKeySequence &Entry : aKeySequences)
            if (std::string(Entry.pszSequence) != "\x16") tokens.push_back(Key(Entry.pszSequence, Entry.chScanCode));
        for (const Token &t : {Key("\x1b[1;5A", 0x48), Key("\x1b[3;2~", 0x53), Key("\x1b[1;3H", 0x47),
                               Key("\x1b[15;6~", 0x3F), Key("\x1b[1;2Q", 0x3C)})
            tokens.push_back(t);
        for (const char *pszUnknown : {"\x1b[Z", "\x1b[?25l", "\x1b[200~", "\x1b[201~", "\x1b[38;5;214m",
                                       "\x1b[E", "\x1bOz", "\x1b[12;1R", "\x1b[>0;95;0c", "\x1b[!p"})
            tokens.push_back({pszUnknown, {}, false});
        tokens.push_back({"\x1b", {{kPTEventCharacter, 0x1b}}, true});
        return tokens;
    }
};

TEST_F(InputPropertyTest, EveryTextCharacterAndEveryKeyComesOutInOrder)
{
    const std::vector<BYTE> text = TextBytes();
    const std::vector<Token> keys = Tokens();
    std::mt19937 random(20240611);
    for (int nRound = 0; nRound < 60; ++nRound) {
        // The script: tokens with their bytes spread over time. Within a token the gaps
        // stay well inside the 250 ms latency; between tokens they are anything, but
        // longer than the latency after a lone ESC.
        std::vector<Arrival> arrivals;
        std::vector<Event> expected;
        uint64_t ms = pc_clock_ms();
        for (int nToken = 0; nToken < 80; ++nToken) {
            Token token;
            if (random() % 2 == 0) {
                const BYTE ch = text[random() % text.size()];
                token = {std::string(1, static_cast<char>(ch)), {{kPTEventCharacter, ch}}, false};
            } else {
                token = keys[random() % keys.size()];
            }
            for (char b : token.bytes) {
                arrivals.push_back({ms, b});
                if (random() % 3 == 0) ms += random() % 25;
            }
            expected.insert(expected.end(), token.expected.begin(), token.expected.end());
            switch (random() % 4) {
            case 0: break;
            case 1: ms += random() % 100; break;
            case 2: ms += 200 + random() % 400; break;
            default: ms += random() % 20; break;
            }
            if (token.needs_pause_after) ms += 300;
        }

        // The program: polls for input, sometimes waiting a little, while the bytes arrive.
        std::vector<Event> got;
        size_t nNext = 0;
        const uint64_t msEnd = ms + 1000;
        while (pc_clock_ms() < msEnd) {
            while (nNext < arrivals.size() && arrivals[nNext].ms <= pc_clock_ms())
                vpc_terminal_queue(std::string(1, arrivals[nNext++].byte));
            tPTInputEvent Event{};
            const tPTMilliSec Limit = random() % 3 == 0 ? 10 : 0;
            while (pt_get_input(&Event, Limit, 0)) {
                EXPECT_TRUE(Event.bRemote);
                got.emplace_back(Event.nType, Event.chCode);
            }
            pc_clock_advance_ms(5);
        }
        ASSERT_EQ(nNext, arrivals.size());
        ASSERT_EQ(got, expected) << "round " << nRound;
    }
}

}   // namespace
