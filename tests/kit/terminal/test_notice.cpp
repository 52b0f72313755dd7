// A notice waits for Enter or Escape, and the keys that come meanwhile wait for what
// follows it, in order.
#include "terminal_fixture.h"

#include <vector>

#include "kit/kernel/ptinque.h"

namespace {

using NoticeTest = TerminalTest;

// The keys as the reader after the notice sees them: characters as themselves, an
// extended key as "<scan code>".
std::string KeysAfter(void)
{
    std::string sKeys;
    tPTInputEvent Event{};
    while (PTInQueueWaiting(hPTInputQueue) && pt_get_input(&Event, 0, 0)) {
        if (Event.nType == kPTEventExtendedKey)
            sKeys += "<" + std::to_string(Event.chCode) + ">";
        else
            sKeys += static_cast<char>(Event.chCode);
    }
    return sKeys;
}

TEST_F(NoticeTest, KeysTypedWhileANoticeIsUpReachTheReaderAfterIt)
{
    const struct {
        const char *pszTyped;
        const char *pszAfter;
    } aCases[] = {
        {"abc\rxyz", "abcxyz"},         // Enter closes; nothing typed is lost
        {"ab\x1b[Ac\rd", "ab<72>cd"},   // an arrow's ESC is not the Escape key
        {"ab\x1b", "ab"},               // a lone ESC is
        {"\r", ""},
    };
    for (const auto &c : aCases) {
        Remote(VpcTerm::kAnsi);
        vpc_terminal_queue(c.pszTyped);
        pt_show_notice("Message too long.");
        EXPECT_EQ(KeysAfter(), c.pszAfter) << "typed " << c.pszTyped;
        EXPECT_EQ(vpc_screen_row(11).find("Message too long."), std::string::npos) << "the notice is gone";
        vpc_terminal_stop();
    }
}

TEST_F(NoticeTest, TheSysopsEscapeClosesANoticeAtOnce)
{
    Remote(VpcTerm::kAnsi);
    vpc_terminal_queue("q", false);
    vpc_terminal_queue("\x1b", false);
    vpc_terminal_queue("r", true);
    pt_show_notice("Hello");
    EXPECT_EQ(KeysAfter(), "qr");
}

TEST_F(NoticeTest, EventsPutBackGoFirstAndTheQueueGrowsToHoldThem)
{
    Remote(VpcTerm::kAnsi);
    vpc_terminal_queue("after");
    std::vector<tPTInputEvent> aBack;
    for (int i = 0; i < 300; ++i)
        aBack.push_back({kPTEventCharacter, TRUE, static_cast<BYTE>('0' + i % 10)});
    ASSERT_EQ(PTInQueuePutBack(hPTInputQueue, aBack.data(), static_cast<INT16>(aBack.size())),
              kPTRCSuccess);
    std::string sExpected;
    for (int i = 0; i < 300; ++i)
        sExpected += static_cast<char>('0' + i % 10);
    std::string sGot;
    tPTInputEvent Event{};
    while (PTInQueueWaiting(hPTInputQueue) && PTInQueueGetNextEvent(hPTInputQueue, &Event, 0) == kPTRCSuccess)
        sGot += static_cast<char>(Event.chCode);
    EXPECT_EQ(sGot, sExpected + "after");
    // The ring still works as a ring once it has grown.
    vpc_terminal_queue("more");
    EXPECT_EQ(KeysAfter(), "more");
}

}   // namespace
