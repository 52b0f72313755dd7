// The list window on the virtual PC: what it shows, what it refuses, and the marks and
// the highlight it keeps between openings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <portico/portico.h>
#include "support/vline.h"
#include "support/vpc_screen.h"
#include "support/vpc_terminal.h"

namespace {

// Checks the list window by opening it on a virtual screen, sending it key events and reading back
// the rows, the returned actions and the fields of its record. The items live in this global
// because the list asks for them one at a time through a callback. Use fills it and sets the item
// count to match, and that has to happen before the list is opened. The record belongs to the
// fixture, so one test can close and reopen it and see what it remembers.
std::vector<std::string> g_asItems;

// There is no range check, so the list must ask only for indexes below dwItemCount. The pointer
// leads into g_asItems and is good until the next Use.
const char *Item(void *, DWORD dwItem, size_t *pnLength)
{
    *pnLength = g_asItems[dwItem].size();
    return g_asItems[dwItem].data();
}

class ListTest : public ::testing::Test {
protected:
    VLine Line;
    tPTListWindow List{};

    void SetUp() override
    {
        vpc_terminal_start(&Line, VpcTerm::kAnsi);
        List.nLeft = 1;
        List.nTop = 18;
        List.nRight = 80;
        List.nBottom = 23;   // a title and five item rows
        List.pszTitle = " Items";
        List.btTitleColour = 0x1F;
        List.btTextColour = 0x07;
        List.btHighlightColour = 0x70;
        List.btMarkColour = 0x0E;
        List.bMarking = TRUE;
        List.pfItem = Item;
    }
    void TearDown() override
    {
        // Some tests have closed the list already or never got it open, so this counts on
        // pt_list_close accepting both.
        pt_list_close(&List);
        vpc_terminal_stop();
    }
    // Leaves the highlight, scroll position and marks in List as they were, which is what lets a
    // test reopen the list with fewer items than it remembers.
    void Use(std::vector<std::string> asItems)
    {
        g_asItems = std::move(asItems);
        List.dwItemCount = static_cast<DWORD>(g_asItems.size());
    }
    tPTListAction Key(INT16 nType, BYTE chCode)
    {
        const tPTInputEvent Event{nType, TRUE, chCode};
        return pt_list_key(&List, &Event);
    }
};

TEST_F(ListTest, ShowsItemsSafelyAndWithinTheScreen)
{
    pt_set_cursor(19, 1);
    pt_disp_str("covered");
    // clang-format off
    Use({"plain", std::string("bell\x07" "esc\x1b[2J", 12), std::string(100, 'w'), ""});
    // clang-format on
    ASSERT_TRUE(pt_list_open(&List));
    // The title takes row 18 and the items rows 19 to 23. Column 1 is kept for the mark, so item
    // text starts in column 2, and 78 of the 100 letters fill columns 2 to 79.
    EXPECT_EQ(vpc_screen_row(18), " Items");
    EXPECT_EQ(vpc_screen_row(19), " plain");
    EXPECT_EQ(vpc_screen_row(20), " bell esc [2J");              // control bytes as blanks
    EXPECT_EQ(vpc_screen_row(21), " " + std::string(78, 'w'));   // never into column 80
    EXPECT_EQ(vpc_screen_row(23), "");
    EXPECT_EQ(Line.sent.find('\x07'), std::string::npos);
    std::string why;
    const std::string remote = vpc_terminal_decode_ansi(Line.sent, 23, &why);
    if (!remote.empty()) {
        EXPECT_EQ(vpc_terminal_caller_difference(remote), "");
    }
    pt_list_close(&List);
    EXPECT_EQ(vpc_screen_row(19), "covered");   // what it covered put back
}

TEST_F(ListTest, RefusesWhatItCannotShow)
{
    Use({"one"});
    // In turn: a title with no row left for items, a bottom below the screen's 25 rows, and a top
    // above row 1.
    for (const auto &[nTop, nBottom] : {std::pair<INT16, INT16>{23, 23}, {20, 26}, {0, 5}}) {
        List.nTop = nTop;
        List.nBottom = nBottom;
        EXPECT_FALSE(pt_list_open(&List));
        EXPECT_EQ(pt_control.pt_error, 3);
    }
    // Good rows again, so that the missing ANSI is the only reason left to refuse.
    List.nTop = 18;
    List.nBottom = 23;
    pt_control.user_ansi = FALSE;
    EXPECT_FALSE(pt_list_open(&List));
    EXPECT_EQ(pt_control.pt_error, 2);
}

TEST_F(ListTest, AnEmptyListTakesKeysWithoutMoving)
{
    Use({});
    ASSERT_TRUE(pt_list_open(&List));
    EXPECT_EQ(Key(kPTEventExtendedKey, kPTKeyDown), LIST_NONE);
    EXPECT_EQ(Key(kPTEventExtendedKey, kPTKeyEnd), LIST_NONE);
    EXPECT_EQ(Key(kPTEventCharacter, ' '), LIST_NONE);
    EXPECT_EQ(Key(kPTEventCharacter, 'A'), LIST_NONE);
    EXPECT_EQ(pt_list_marked_count(&List), 0u);
    EXPECT_EQ(List.dwCurrent, 0u);
    // Enter reports a choice even with no items, and dwCurrent is then 0, so a caller has to look
    // at dwItemCount before it uses the index.
    EXPECT_EQ(Key(kPTEventCharacter, '\r'), LIST_CHOOSE);
    EXPECT_EQ(Key(kPTEventCharacter, 0x1B), LIST_CLOSE);
    EXPECT_EQ(Key(kPTEventCharacter, 'x'), LIST_OTHER_KEY);
    EXPECT_EQ(Key(kPTEventExtendedKey, kPTKeyF1), LIST_OTHER_KEY);
}

TEST_F(ListTest, TheHighlightAndMarksAreKeptBetweenOpenings)
{
    Use({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
    ASSERT_TRUE(pt_list_open(&List));
    Key(kPTEventExtendedKey, kPTKeyEnd);
    Key(kPTEventExtendedKey, kPTKeyUp);
    Key(kPTEventCharacter, ' ');   // marks "i", moves to "j"
    EXPECT_EQ(List.dwCurrent, 9u);
    EXPECT_TRUE(pt_list_is_marked(&List, 8));
    pt_list_close(&List);

    ASSERT_TRUE(pt_list_open(&List));
    EXPECT_EQ(List.dwCurrent, 9u);
    // With ten items in five rows, the end of the list shows "f" to "j" on rows 19 to 23, so "j"
    // is on the last row and the marked "i" just above it.
    EXPECT_EQ(vpc_screen_row(23), " j");
    EXPECT_EQ(vpc_screen_row(22), "\xFBi");   // the mark
    EXPECT_EQ(pt_list_marked_count(&List), 1u);
    pt_list_close(&List);

    // Fewer items than the record remembers: kept in the list.
    Use({"a", "b"});
    ASSERT_TRUE(pt_list_open(&List));
    // The remembered highlight 9 is pulled back to the last item, 1, the scroll position to 0, and
    // the mark on item 8 goes with its item.
    EXPECT_EQ(List.dwCurrent, 1u);
    EXPECT_EQ(List.dwFirstShown, 0u);
    EXPECT_EQ(pt_list_marked_count(&List), 0u);
    // Without marking, Space is the door's.
    List.bMarking = FALSE;
    EXPECT_EQ(Key(kPTEventCharacter, ' '), LIST_OTHER_KEY);
}

}   // namespace
