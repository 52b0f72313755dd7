// Keys and remote input decoding, on the virtual clock.
#include "terminal_fixture.h"

#include <cstring>
#include <random>

#include <portico/portico.h>
#include "kit/kernel/ptinque.h"
#include "kit/kernel/ptkrnl.h"
#include "kit/serial/ptcom.h"
#include "kit/session/pttypes.h"
#include "kit/terminal/ptgetin.h"

namespace {

// Checks how pt_get_input turns queued bytes into character and extended-key events. A test pushes
// bytes with vpc_terminal_queue, reads events back through Get or pt_get_input, and reads
// pc_clock_ms around a call to see whether it waited. The clock is virtual, so the escape latency
// is passed with pc_clock_advance_ms instead of a real sleep. Steps inside a test depend on each
// other, because bytes left queued or held by the decoder flow into the next read. Further tests
// cover the key, line and answer readers on the same queue, and the last one feeds the queue from
// the serial line through the kernel.
class InputTest : public TerminalTest {
protected:
    void SetUp() override { Remote(VpcTerm::kAnsi); }

    // One event as (type, code), or (-1, 0) when none came.
    static std::pair<int, int> Get(tPTMilliSec Limit = kPTNoTimeout, WORD wFlags = 0)
    {
        tPTInputEvent Event{};
        // The type carries the "nothing came" mark because code 0 is a legal result: the raw-flag
        // test expects a character event with code 0x00.
        if (!pt_get_input(&Event, Limit, wFlags)) return {-1, 0};
        return {Event.nType, Event.chCode};
    }
    // The type is compared along with the code, since the numbers overlap: cursor up is scan code
    // 0x48, which is also the letter 'H'.
    static std::pair<int, int> Key(int nScan) { return {kPTEventExtendedKey, nScan}; }
    static std::pair<int, int> Char(int ch) { return {kPTEventCharacter, ch}; }
};

TEST_F(InputTest, CompleteSequencesAreDeliveredTheMomentTheyArrive)
{
    struct Case {
        // Literals such as "\x1b" "A" are split because a hex escape takes every hex digit after
        // it, so "\x1bA" would be read as one oversized escape instead of ESC and A.
        const char *pszBytes;
        int nScan;
    };
    // clang-format off
    const Case aCases[] = {
        {"\x1b" "A", 0x48},   {"\x1b" "B", 0x50},   {"\x1b" "C", 0x4D},   {"\x1b" "D", 0x4B},
        {"\x1b" "H", 0x47},   {"\x1b" "K", 0x4F},   {"\x1b" "P", 0x3B},   {"\x1b" "Q", 0x3C},
        {"\x1b?w", 0x3D},     {"\x1b?x", 0x3E},     {"\x1b?t", 0x3F},     {"\x1b?u", 0x40},
        {"\x1b?q", 0x41},     {"\x1b?r", 0x42},     {"\x1b?p", 0x43},     {"\x1b[A", 0x48},
        {"\x1b[B", 0x50},     {"\x1b[C", 0x4D},     {"\x1b[D", 0x4B},     {"\x1b[M", 0x49},
        {"\x1b[H\x1b[2J", 0x51}, {"\x1b[K", 0x4F},  {"\x1bOP", 0x3B},     {"\x1bOQ", 0x3C},
        {"\x1bOR", 0x3D},     {"\x1bOS", 0x3E},     {"\x1b[17~", 0x40},   {"\x1b[18~", 0x41},
        {"\x1b[19~", 0x42},   {"\x1b[20~", 0x43},   {"\x1b[21~", 0x44},   {"\x1b[L", 0x47},
        {"\x1bOw", 0x3D},     {"\x1bOx", 0x3E},     {"\x1bOt", 0x3F},     {"\x1bOu", 0x40},
        {"\x1bOq", 0x41},     {"\x1bOr", 0x42},     {"\x1bOp", 0x43},     {"\x1bOA", 0x48},
        {"\x1bOB", 0x50},     {"\x1bOC", 0x4D},     {"\x1bOD", 0x4B},     {"\x1bOH", 0x47},
        {"\x1bOK", 0x4F},     {"\x16\t", 0x52},     {"\x7f", 0x53},       {"\x05", 0x48},
        {"\x18", 0x50},       {"\x13", 0x4B},       {"\x04", 0x4D},       {"\x07", 0x53},
        // As today's terminals send the keys.
        {"\x1b[1~", 0x47},   {"\x1b[7~", 0x47},   {"\x1b[4~", 0x4F},   {"\x1b[8~", 0x4F},
        {"\x1b[2~", 0x52},   {"\x1b[3~", 0x53},   {"\x1b[5~", 0x49},   {"\x1b[6~", 0x51},
        {"\x1b[F", 0x4F},    {"\x1b[V", 0x49},    {"\x1b[U", 0x51},    {"\x1b[@", 0x52},
        {"\x1bOF", 0x4F},    {"\x1b[11~", 0x3B},  {"\x1b[12~", 0x3C},  {"\x1b[13~", 0x3D},
        {"\x1b[14~", 0x3E},  {"\x1b[15~", 0x3F},  {"\x1b[23~", 0x85},  {"\x1b[24~", 0x86},
        {"\x1b[[A", 0x3B},   {"\x1b[[E", 0x3F},
    };
    // clang-format on
    for (const Case &c : aCases) {
        vpc_terminal_queue(c.pszBytes);
        const uint64_t msBefore = pc_clock_ms();
        // The + 1 in the message skips the leading control byte, so a failure does not print a raw
        // ESC. For one-byte cases such as "\x7f" the message text is then empty.
        EXPECT_EQ(Get(0), Key(c.nScan)) << c.pszBytes + 1;
        EXPECT_EQ(pc_clock_ms(), msBefore) << "no wait for " << c.pszBytes + 1;
        // An empty queue shows that the whole sequence was taken; a byte left behind would be read
        // as the start of the next case.
        EXPECT_FALSE(PTInQueueWaiting(hPTInputQueue));
    }
}

TEST_F(InputTest, NoEntryRepeatsOrHidesAnother)
{
    // Only two entries begin longer ones, as the classic table has them: Home (ESC [H)
    // the Page Down of ESC [H ESC [2J, and Ctrl-V the Insert of Ctrl-V Tab.
    for (const tPTKeySequence &a : aKeySequences) {
        for (const tPTKeySequence &b : aKeySequences) {
            // Entries are told apart by address, not by text, so two entries with the same
            // sequence still reach the inequality check and fail it.
            if (&a == &b) continue;
            const std::string sa = a.pszSequence, sb = b.pszSequence;
            EXPECT_NE(sa, sb);
            // True when sa is a strict prefix of sb, as the 3 bytes of ESC [ H are of the 7 bytes
            // of ESC [ H ESC [ 2 J. Both orders of each pair are visited, so one direction is
            // enough. A new prefix pair matters because the shorter key can no longer be delivered
            // until the next byte or the latency settles it.
            if (sb.size() > sa.size() && sb.compare(0, sa.size(), sa) == 0) {
                EXPECT_TRUE((sa == "\x1b[H" && sb == "\x1b[H\x1b[2J") || (sa == "\x16" && sb == "\x16\t"))
                    << sa.substr(1) << " begins " << sb.substr(1);
            }
        }
    }
}

TEST_F(InputTest, LoneEscapeWaitsForTheLatency)
{
    vpc_terminal_queue("\x1b");
    const uint64_t msBefore = pc_clock_ms();
    tPTInputEvent Event{};
    ASSERT_TRUE(pt_get_input(&Event, kPTNoTimeout, 0));
    EXPECT_EQ(Event.nType, kPTEventCharacter);
    EXPECT_EQ(Event.chCode, 0x1b);
    EXPECT_TRUE(Event.bRemote);
    // The lower bound lies a little under the 250 ms latency so that a wait counted in coarse
    // ticks may end early; the upper one catches a latency that is waited out twice.
    EXPECT_GE(pc_clock_ms() - msBefore, 220u);
    EXPECT_LT(pc_clock_ms() - msBefore, 400u);
}

TEST_F(InputTest, LatencyComesFromTheControlRecord)
{
    // Four times the usual latency, so the lower bound of 990 ms is met only if the decoder reads
    // this field and not a fixed value.
    pt_control.pt_max_key_latency = 1000;
    vpc_terminal_queue("\x1b");
    const uint64_t msBefore = pc_clock_ms();
    EXPECT_EQ(Get(), Char(0x1b));
    EXPECT_GE(pc_clock_ms() - msBefore, 990u);
    EXPECT_LT(pc_clock_ms() - msBefore, 1200u);
}

TEST_F(InputTest, APendingEscapeSurvivesCallsThatDoNotWait)
{
    vpc_terminal_queue("\x1b");
    // No event here means the ESC is held, not lost. A limit of 0 leaves the clock alone, so the
    // latency does not run out between these calls and ESC, [ and B still join into cursor down.
    EXPECT_EQ(Get(0), std::make_pair(-1, 0));
    vpc_terminal_queue("[");
    EXPECT_EQ(Get(0), std::make_pair(-1, 0));
    vpc_terminal_queue("B");
    EXPECT_EQ(Get(0), Key(0x50)) << "a sequence may be split across calls";

    vpc_terminal_queue("\x1b");
    EXPECT_EQ(Get(0), std::make_pair(-1, 0));
    // 300 ms is past the latency, so the next call must release the held ESC even though no new
    // byte has come and its own limit is 0.
    pc_clock_advance_ms(300);
    EXPECT_EQ(Get(0), Char(0x1b)) << "delivered once the latency is over";
}

TEST_F(InputTest, EscapeThenAnUnknownCharacterGivesBoth)
{
    // A comma continues no entry and is neither letter nor digit, so no Alt key is possible
    // either. The ESC is given up at once and the comma stays for the next call.
    vpc_terminal_queue("\x1b,");
    const uint64_t msBefore = pc_clock_ms();
    EXPECT_EQ(Get(0), Char(0x1b)) << "ESC , begins no entry: no wait for the latency";
    EXPECT_EQ(Get(0), Char(','));
    EXPECT_EQ(pc_clock_ms(), msBefore);
    vpc_terminal_queue("\x1b\x1b[B");
    EXPECT_EQ(Get(0), Char(0x1b));
    EXPECT_EQ(Get(0), Key(0x50)) << "the second ESC began a sequence of its own";
}

TEST_F(InputTest, EscapeWithALetterOrDigitInOneBurstIsAnAltKey)
{
    // clang-format off
    struct Case {
        // Alt codes follow key positions, not character values: the row from q to p runs from 0x10
        // to 0x19, and the digits 1 to 9 from 0x78 to 0x80 with 0 after them at 0x81.
        const char *pszBytes;
        int nScan;
    } const aCases[] = {
        {"\x1b" "c", 0x2E}, {"\x1b" "q", 0x10}, {"\x1b" "p", 0x19}, {"\x1b" "a", 0x1E},
        {"\x1b" "l", 0x26}, {"\x1b" "z", 0x2C}, {"\x1b" "m", 0x32}, {"\x1b" "h", 0x23},
        {"\x1b" "j", 0x24}, {"\x1b" "X", 0x2D}, {"\x1b" "1", 0x78}, {"\x1b" "9", 0x80},
        {"\x1b" "0", 0x81},
        // The classic table's own ESC-letter keys stay the keys they are.
        {"\x1b" "C", 0x4D}, {"\x1b" "A", 0x48}, {"\x1b" "P", 0x3B},
    };
    // clang-format on
    for (const Case &c : aCases) {
        vpc_terminal_queue(c.pszBytes);
        const uint64_t msBefore = pc_clock_ms();
        tPTInputEvent Event{};
        ASSERT_TRUE(pt_get_input(&Event, 0, 0)) << c.pszBytes + 1;
        EXPECT_EQ(Event.nType, kPTEventExtendedKey) << c.pszBytes + 1;
        EXPECT_EQ(Event.chCode, c.nScan) << c.pszBytes + 1;
        EXPECT_TRUE(Event.bRemote);
        EXPECT_EQ(pc_clock_ms(), msBefore) << "no wait for " << c.pszBytes + 1;
        EXPECT_FALSE(PTInQueueWaiting(hPTInputQueue));
    }

    vpc_terminal_queue("\x1bO");   // Alt-Shift-O, or an SS3 key cut short: the latency decides
    EXPECT_EQ(Get(0), std::make_pair(-1, 0));
    // The expired pair becomes one Alt key because O is a letter; an unfinished ESC [ comes out as
    // its separate characters instead.
    EXPECT_EQ(Get(), Key(0x18));
    // clang-format off
    vpc_terminal_queue("\x1b" "cx");
    // clang-format on
    EXPECT_EQ(Get(0), Key(0x2E));
    EXPECT_EQ(Get(0), Char('x')) << "only the one character goes with the ESC";
}

TEST_F(InputTest, EscapeAloneThenALetterAfterTheLatencyAreTwoKeys)
{
    vpc_terminal_queue("\x1b");
    EXPECT_EQ(Get(0), std::make_pair(-1, 0));
    pc_clock_advance_ms(300);
    // The clock moves before the letter is queued, so the ESC has already outlived the latency. In
    // one burst the same two bytes would be Alt-C, 0x2E.
    vpc_terminal_queue("c");
    EXPECT_EQ(Get(0), Char(0x1b));
    EXPECT_EQ(Get(0), Char('c'));

    vpc_terminal_queue("\x1b");
    EXPECT_EQ(Get(), Char(0x1b)) << "an unlimited wait hands out the ESC when the latency ends";
    vpc_terminal_queue("s");
    EXPECT_EQ(Get(0), Char('s'));
}

TEST_F(InputTest, TextAfterAnyControlSequenceArrivesWhole)
{
    // Keys of today's terminals, known or not, each followed by text typed at once or
    // seconds later: nothing of the text is lost.
    // clang-format off
    struct Case {
        // Modifier parameters do not change the key: ESC [ 1 ; 5 C is still cursor right, 0x4D,
        // and ESC [ 3 ; 2 ~ is still Delete, 0x53.
        const char *pszSequence;
        int nScan;   // -1: no entry knows it, it is read whole and dropped
    } const aCases[] = {
        {"\x1b[3~", 0x53},      {"\x1b[Z", -1},          {"\x1b[?1049h", -1},
        {"\x1b[200~", -1},      {"\x1b[38;5;100m", -1},  {"\x1bOz", -1},
        {"\x1b[1;5C", 0x4D},    {"\x1b[3;2~", 0x53},     {"\x1b[1;2P", 0x3B},
        {"\x1b[15;5~", 0x3F},   {"\x1b[24;2~", 0x86},    {"\x1b[ q", -1},
        {"\x1b[12;40R", -1},    {"\x1b[[B", 0x3C},
    };
    // clang-format on
    for (const Case &c : aCases) {
        // With 0 the text joins the sequence in one burst; with 3000 the sequence is read first
        // and the text comes long after the latency, when a decoder still holding part of the
        // sequence would swallow or garble it.
        for (uint64_t msLater : {uint64_t{0}, uint64_t{3000}}) {
            vpc_terminal_queue(c.pszSequence);
            if (msLater != 0) {
                if (c.nScan >= 0) {
                    EXPECT_EQ(Get(0), Key(c.nScan)) << c.pszSequence + 1;
                }
                // For a known key this shows that nothing follows it. For an unknown sequence it
                // is the call that reads and drops the bytes before the clock moves.
                EXPECT_EQ(Get(0), std::make_pair(-1, 0)) << c.pszSequence + 1;
                pc_clock_advance_ms(msLater);
            }
            vpc_terminal_queue("hello, world");
            if (msLater == 0 && c.nScan >= 0) {
                EXPECT_EQ(Get(0), Key(c.nScan)) << c.pszSequence + 1;
            }
            std::string text;
            // No letter of the text begins an entry, so a limit of 0 drains it completely. A stray
            // key event fails the type check and also puts its code into the text, so the
            // comparison below fails as well.
            for (std::pair<int, int> e = Get(0); e.first != -1; e = Get(0)) {
                EXPECT_EQ(e.first, kPTEventCharacter) << c.pszSequence + 1;
                text += static_cast<char>(e.second);
            }
            EXPECT_EQ(text, "hello, world") << c.pszSequence + 1 << " then " << msLater << " ms";
        }
    }
}

TEST_F(InputTest, AGatheredStartThatStopsMatchingGivesItsLongestKeyAndDecodesTheRest)
{
    // The bytes still match Page Down up to the second [, and only the A in place of the 2 breaks
    // the match. ESC [ A must then be decoded again from its start to give 0x48.
    vpc_terminal_queue("\x1b[H\x1b[A");   // Home, then up: not Page Down
    EXPECT_EQ(Get(0), Key(0x47));
    EXPECT_EQ(Get(0), Key(0x48));
    vpc_terminal_queue("\x1b[H\x1b.");
    EXPECT_EQ(Get(0), Key(0x47));
    EXPECT_EQ(Get(0), Char(0x1b));
    EXPECT_EQ(Get(0), Char('.'));
    vpc_terminal_queue("\x1b[H\x1bx");
    EXPECT_EQ(Get(0), Key(0x47));
    EXPECT_EQ(Get(0), Key(0x2D)) << "Alt-X";
    // Z is plain text here, whereas after a single ESC [ it would end the sequence and be dropped
    // with it.
    vpc_terminal_queue("\x1b[[Zq");   // no Linux console key: ESC [[ is dropped
    EXPECT_EQ(Get(0), Char('Z'));
    EXPECT_EQ(Get(0), Char('q'));
    // The length is given because the string holds a zero byte, at which a plain C string would
    // stop. The zero and the ';' form a two-byte extended key, and ';' is 0x3B, the same code as
    // ESC O P gives.
    vpc_terminal_queue(std::string("\x1b[\0;", 4));   // a local extended key cuts it short
    EXPECT_EQ(Get(0), Char(0x1b));
    EXPECT_EQ(Get(0), Char('['));
    EXPECT_EQ(Get(0), Key(';'));
}

TEST_F(InputTest, AnUnfinishedSequenceComesOutAsTypedOnceTheLatencyIsOver)
{
    vpc_terminal_queue("\x1b[1");
    EXPECT_EQ(Get(0), std::make_pair(-1, 0));
    pc_clock_advance_ms(300);
    // Once the latency has passed, the held bytes come out one per call without a further wait.
    // The int{} casts give the braced list a single type, as the loop needs.
    for (int ch : {0x1b, int{'['}, int{'1'}}) EXPECT_EQ(Get(0), Char(ch));
    vpc_terminal_queue("\x1b[");
    const uint64_t msBefore = pc_clock_ms();
    EXPECT_EQ(Get(), Char(0x1b)) << "an unlimited wait delivers it too";
    EXPECT_GE(pc_clock_ms() - msBefore, 220u);
    EXPECT_EQ(Get(0), Char('['));
}

TEST_F(InputTest, HomeWaitsBecausePageDownBeginsWithIt)
{
    vpc_terminal_queue("\x1b[H");
    const uint64_t msBefore = pc_clock_ms();
    // Home is already a complete match, yet it is held, since ESC [ 2 J may still turn it into
    // Page Down.
    EXPECT_EQ(Get(0), std::make_pair(-1, 0));
    EXPECT_EQ(Get(), Key(0x47));
    EXPECT_GE(pc_clock_ms() - msBefore, 220u);

    vpc_terminal_queue("\x1b[H");
    EXPECT_EQ(Get(0), std::make_pair(-1, 0));
    // The remaining four bytes arrive before the clock has moved, so the held Home becomes part of
    // Page Down and no 0x47 is delivered.
    vpc_terminal_queue("\x1b[2J");
    EXPECT_EQ(Get(), Key(0x51));
}

TEST_F(InputTest, CharactersThatBeginNoEntryComeAtOnce)
{
    vpc_terminal_queue("a1 \r\x01\xe4");
    // 0xe4 must come back as 228; a sign-extended byte would give -28.
    for (int ch : {int{'a'}, int{'1'}, int{' '}, int{'\r'}, 0x01, 0xe4}) EXPECT_EQ(Get(0), Char(ch));
}

TEST_F(InputTest, ControlKeysCanBeSwitchedOff)
{
    vpc_terminal_queue("\x05\x18\x13\x04\x07\x16\x7f");
    // With the flag, 0x05 is no longer cursor up, and 0x16 comes out at once instead of being held
    // to see whether a Tab follows.
    for (int ch : {0x05, 0x18, 0x13, 0x04, 0x07, 0x16})
        EXPECT_EQ(Get(0, kPTGetInNoControlKeys), Char(ch));
    EXPECT_EQ(Get(0, kPTGetInNoControlKeys), Key(0x53)) << "DEL is no control key";
}

TEST_F(InputTest, CtrlVWaitsForTheNextCharacter)
{
    vpc_terminal_queue("\x16");
    // 500 ms is about twice the latency, and still nothing comes: unlike an ESC, a held Ctrl-V is
    // not released by time, only by the next byte.
    EXPECT_EQ(Get(500), std::make_pair(-1, 0));
    vpc_terminal_queue("\t");
    EXPECT_EQ(Get(), Key(0x52));
}

TEST_F(InputTest, ACompleteKeyFollowedByAnOrdinaryCharacterKeepsBoth)
{
    // Ctrl-V is an entry of its own as well as the start of Ctrl-V Tab. The h rules out the Tab,
    // so Insert is delivered and the h stays queued.
    vpc_terminal_queue("\x16hi");
    EXPECT_EQ(Get(), Key(0x52));
    EXPECT_EQ(Get(0), Char('h'));
    EXPECT_EQ(Get(0), Char('i'));

    // Each key is settled by the byte after it: x ends the wait of Home, and the ESC ends that of
    // Ctrl-V before starting cursor up.
    vpc_terminal_queue("\x1b[Hx\x16\x1b[A");
    EXPECT_EQ(Get(0), Key(0x47)) << "Home at once, without waiting for the latency";
    EXPECT_EQ(Get(0), Char('x'));
    EXPECT_EQ(Get(0), Key(0x52));
    EXPECT_EQ(Get(0), Key(0x48)) << "the ESC after Ctrl-V began a sequence of its own";
    EXPECT_EQ(Get(0), std::make_pair(-1, 0));
}

TEST_F(InputTest, ExtendedKeysInTheirTwoByteForm)
{
    // The second argument sets the origin of the bytes, which must reach the event: false here
    // gives bRemote FALSE, true below gives TRUE.
    vpc_terminal_queue(std::string("\0\x48", 2), false);
    tPTInputEvent Event{};
    ASSERT_TRUE(pt_get_input(&Event, 0, 0));
    EXPECT_EQ(Event.nType, kPTEventExtendedKey);
    EXPECT_EQ(Event.chCode, 0x48);
    EXPECT_FALSE(Event.bRemote);

    vpc_terminal_queue(std::string("\0;", 2), true);
    ASSERT_TRUE(pt_get_input(&Event, 0, 0));
    EXPECT_EQ(Event.nType, kPTEventExtendedKey);
    EXPECT_EQ(Event.chCode, ';');
    EXPECT_TRUE(Event.bRemote);
}

TEST_F(InputTest, RawFlagHandsOutEventsAsQueued)
{
    vpc_terminal_queue(std::string("\0\x48\x1b[A", 5), false);
    // Raw reading skips decoding altogether, so the zero lead byte and the ESC each come out as a
    // character of their own.
    for (int ch : {0x00, 0x48, 0x1b, int{'['}, int{'A'}}) EXPECT_EQ(Get(0, kPTGetInRaw), Char(ch));
    tPTInputEvent Extended{kPTEventExtendedKey, TRUE, 0x50};
    // This goes into the queue as a finished event rather than as bytes, so the decoder has
    // nothing to assemble and must not alter it.
    PTInQueueAddEvent(hPTInputQueue, &Extended);
    EXPECT_EQ(Get(0), Key(0x50)) << "an extended-key event passes unchanged";
}

TEST_F(InputTest, LimitsOfTheWait)
{
    uint64_t msBefore = pc_clock_ms();
    EXPECT_EQ(Get(0), std::make_pair(-1, 0));
    EXPECT_EQ(pc_clock_ms(), msBefore) << "limit 0 does not wait";

    msBefore = pc_clock_ms();
    EXPECT_EQ(Get(100), std::make_pair(-1, 0));
    // A limit of 100 ms may end after a single clock tick of about 55 ms, hence a lower bound well
    // below the limit.
    EXPECT_GE(pc_clock_ms() - msBefore, 55u);
    EXPECT_LT(pc_clock_ms() - msBefore, 300u);

    vpc_terminal_queue("k");
    EXPECT_EQ(Get(30), Char('k')) << "a queued key is taken even with a limit under a tick";

    // Cleared first, so that the 3 checked below can only come from the null pointer call.
    pt_control.pt_error = 0;
    EXPECT_FALSE(pt_get_input(nullptr, 0, 0));
    EXPECT_EQ(pt_control.pt_error, 3);
}

// A control sequence too long to match any entry must be read up to its final byte and dropped
// with it. In the first case that byte is z, so only q is left as text.
TEST_F(InputTest, AnOverlongControlSequenceIsDroppedWhole)
{
    // clang-format off
    vpc_terminal_queue("\x1b[1234567" "zq");
    // clang-format on
    EXPECT_EQ(Get(), Char('q'));
    // The sequence is 104 bytes long and ends with m; cutting it at some buffer size would spill
    // the remaining digits into the text.
    vpc_terminal_queue("\x1b[" + std::string(60, '1') + ";" + std::string(40, '2') + "mok");
    EXPECT_EQ(Get(0), Char('o')) << "longer than any kept sequence, and still read to its end";
    EXPECT_EQ(Get(0), Char('k'));
    // No final letter comes here. The carriage return breaks the sequence off and is delivered
    // itself, and the z after it is text again, not a late final byte.
    vpc_terminal_queue("\x1b[" + std::string(100, '9') + "\rz");
    EXPECT_EQ(Get(0), Char('\r')) << "a byte that belongs to no sequence ends it";
    EXPECT_EQ(Get(0), Char('z'));
    vpc_terminal_queue("\x1b[A");
    EXPECT_EQ(Get(), Key(0x48)) << "decoding starts afresh";
}

TEST_F(InputTest, GarbageAndFloodsNeverHang)
{
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    int nDelivered = 0;
    for (int nRound = 0; nRound < 40; ++nRound) {
        std::string chunk;
        for (int i = 0; i < 100; ++i) chunk += static_cast<char>(random() % 256);
        if (nRound % 5 == 0) chunk = std::string(100, '\x1b');
        // This replaces the chunk of escapes when both conditions hold, so rounds 0 and 35 send
        // zero bytes.
        if (nRound % 7 == 0) chunk = std::string(100, '\0');
        vpc_terminal_queue(chunk);
        // 200 calls are twice the number of bytes queued. The cap makes a decoder that stops
        // consuming fail the check below instead of looping for ever.
        for (int nCall = 0; nCall < 200 && PTInQueueWaiting(hPTInputQueue); ++nCall) {
            tPTInputEvent Event{};
            if (pt_get_input(&Event, 0, 0)) ++nDelivered;
        }
        EXPECT_FALSE(PTInQueueWaiting(hPTInputQueue));
        pc_clock_advance_ms(300);
        tPTInputEvent Event{};
        // Lets the decoder act on whatever has outlived the latency. The result is ignored, since
        // random bytes may or may not leave something held.
        pt_get_input(&Event, 0, 0);
    }
    EXPECT_GT(nDelivered, 0);
    // clang-format off
    vpc_terminal_queue("\x1b[1234567" "zq");   // whatever is pending, this ends it
    // clang-format on
    pc_clock_advance_ms(300);
    tPTInputEvent Event{};
    // The type is tested too, because a key with scan code 0x71 would otherwise pass for 'q'.
    // Event is declared outside the loop so that the last check sees the event that ended it.
    for (int nCall = 0; nCall < 20 && !(Event.nType == 0 && Event.chCode == 'q'); ++nCall)
        pt_get_input(&Event, 0, 0);
    EXPECT_EQ(Event.chCode, 'q');
}

TEST_F(InputTest, GetKeyHandsOutRawCharactersAndNotesWhereTheyCameFrom)
{
    EXPECT_EQ(pt_get_key(FALSE), 0);
    vpc_terminal_queue("\x1b[A");
    vpc_terminal_queue("L", false);
    EXPECT_EQ(pt_get_key(TRUE), '\x1b');
    // 0 marks a key from the remote side and 1, checked below, a local one. The L was queued as
    // local behind the remote bytes, so the value changes only when the L is read.
    EXPECT_EQ(pt_control.pt_last_input, 0);
    EXPECT_EQ(pt_get_key(FALSE), '[');
    EXPECT_EQ(pt_get_key(TRUE), 'A');
    EXPECT_EQ(pt_get_key(TRUE), 'L');
    EXPECT_EQ(pt_control.pt_last_input, 1);
}

TEST_F(InputTest, LineInputKeepsToItsLengthAndRange)
{
    char szBuffer[6];
    // The filler makes a missing terminator visible: the buffer holds five characters and the
    // zero, and nothing in it is zero beforehand.
    memset(szBuffer, 'Q', sizeof szBuffer);
    vpc_terminal_queue("abcdefg\r");
    pt_input_str(szBuffer, 5, 32, 126);
    EXPECT_STREQ(szBuffer, "abcde");
    // The f and g beyond the limit are neither stored nor echoed, and the carriage return is sent
    // as the two bytes \n\r.
    EXPECT_EQ(Sent(), "abcde\n\r");

    // Line input takes raw characters, so ESC [ A is not cursor up: the ESC falls below 32 and is
    // skipped, while [ and A are stored. The 0x01 is skipped too, x and y are each erased again,
    // and z leaves "[Az". Each erasure sends backspace, space, backspace.
    vpc_terminal_queue("\x1b[A\x01x\by\bz\n");
    pt_input_str(szBuffer, 5, 32, 126);
    EXPECT_STREQ(szBuffer, "[Az");
    EXPECT_EQ(Sent(), "[Ax\b \by\b \bz\n\r");

    vpc_terminal_queue("\b\b\r");
    pt_input_str(szBuffer, 5, 32, 126);
    EXPECT_STREQ(szBuffer, "");
    EXPECT_EQ(Sent(), "\n\r") << "a backspace on empty text sends nothing";

    // As signed characters these bytes would be negative and fall below the lower bound of 0x80.
    vpc_terminal_queue("\xe4\xf6\r");
    pt_input_str(szBuffer, 5, 0x80, 0xFF);
    EXPECT_STREQ(szBuffer, "\xe4\xf6") << "the range compares unsigned";
}

TEST_F(InputTest, LineInputRefusesBadArguments)
{
    char szBuffer[4] = "old";
    // The three cases are a null buffer, a length of zero, and a range whose low end lies above
    // its high end.
    for (auto [pszBuffer, nMax, btLow, btHigh] :
         {std::tuple{static_cast<char *>(nullptr), INT16{3}, BYTE{32}, BYTE{126}},
          std::tuple{szBuffer, INT16{0}, BYTE{32}, BYTE{126}},
          std::tuple{szBuffer, INT16{3}, BYTE{127}, BYTE{32}}}) {
        // Reset in each round, or the 3 left by the previous case would let a call pass that
        // reports nothing.
        pt_control.pt_error = 0;
        pt_input_str(pszBuffer, nMax, btLow, btHigh);
        EXPECT_EQ(pt_control.pt_error, 3);
    }
    // A refused call must not even write a terminator into the caller's buffer.
    EXPECT_STREQ(szBuffer, "old");
}

TEST_F(InputTest, AnswerKeysKeepTheirOwnCase)
{
    // The x, q and space are not in the set and are skipped without a sound. The y then matches
    // without regard to case, and the set's own 'Y' is returned, not the typed letter.
    vpc_terminal_queue("xq y");
    EXPECT_EQ(pt_get_answer("YN"), 'Y');
    vpc_terminal_queue("N");
    EXPECT_EQ(pt_get_answer("yn"), 'n');
    EXPECT_EQ(Sent(), "") << "nothing is echoed";
    pt_control.pt_error = 0;
    EXPECT_EQ(pt_get_answer(""), 0) << "an empty set would wait for ever";
    EXPECT_EQ(pt_control.pt_error, 3);
}

TEST_F(InputTest, ClearKeyBufferEmptiesQueueAndPort)
{
    vpc_terminal_queue("abc");
    vline_type(&line, "def");
    WORD wInbound = 0;
    PTComInbound(hSerialPort, &wInbound);   // the driver has the caller's bytes now
    // Without bytes waiting in the port, the zero count checked at the end would prove nothing
    // about the clearing.
    ASSERT_NE(wInbound, 0);
    pt_clear_keybuffer();
    EXPECT_FALSE(PTInQueueWaiting(hPTInputQueue));
    PTComInbound(hSerialPort, &wInbound);
    EXPECT_EQ(wInbound, 0);
}

}   // namespace

namespace {

// The whole road: bytes typed on the caller's line, moved into the queue by the kernel
// that pt_get_input runs while it waits.
TEST_F(InputTest, KeysTypedOnTheLineArriveThroughTheKernel)
{
    ASSERT_EQ(PTKrnlInitialize(), kPTRCSuccess);
    pt_control.pt_disable = PT_NO_TIME_LIMIT;
    pt_control.user_timelimit = 60;
    pt_control.pt_user_keyboard_on = TRUE;
    bKernelActive = FALSE;
    line.max_read = 1;   // the sequence comes in byte by byte
    // The three reads cover a sequence assembled across arrivals, a plain character, and a last
    // ESC with nothing after it, which only the latency can release.
    vline_type(&line, "\x1b[Bz\x1b");
    tPTInputEvent Event{};
    ASSERT_TRUE(pt_get_input(&Event, kPTNoTimeout, 0));
    EXPECT_EQ(Event.nType, kPTEventExtendedKey);
    EXPECT_EQ(Event.chCode, 0x50);
    EXPECT_TRUE(Event.bRemote);
    ASSERT_TRUE(pt_get_input(&Event, kPTNoTimeout, 0));
    EXPECT_EQ(Event.chCode, 'z');
    ASSERT_TRUE(pt_get_input(&Event, kPTNoTimeout, 0));
    EXPECT_EQ(Event.nType, kPTEventCharacter);
    EXPECT_EQ(Event.chCode, 0x1b);
}

}   // namespace
