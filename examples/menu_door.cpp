// menu_door: a door built on display files. Its main menu is MENU.ANS for a caller with
// ANSI and MENU.ASC for the rest, chosen with a hot key even while it is being drawn;
// the bulletin pauses at every screenful; the guest book is a form of three fields.
//
// The display files are in examples/menu_door/. Run it from there:
//     cd examples/menu_door && ../../build/menu_door -L
// or let the BBS start it in that directory with -D naming the node's drop file.
#include <cstdio>
#include <cstring>

#include <portico/portico.h>

namespace {

constexpr BYTE kLabelColour = PTMakeAttrib(kPTColorGreen, kPTColorBlack);
constexpr BYTE kFieldColour = PTMakeAttrib(kPTColorWhite | kPTColorBright, kPTColorBlack);
constexpr BYTE kEditColour = PTMakeAttrib(kPTColorWhite | kPTColorBright, kPTColorBlue);
constexpr BYTE kPlain = PTMakeAttrib(kPTColorWhite, kPTColorBlack);
constexpr char kBlank = '\xFA';   // a centred dot in code page 437

// A hot key can cut a menu short in the middle of a colour change: each screen starts by
// setting its colour, then clears.
void NewScreen()
{
    pt_set_attrib(kPlain);
    pt_clr_scr();
}

void PressAnyKey()
{
    pt_set_attrib(kPlain);
    pt_disp_str("\n\rPress any key for the menu...");
    pt_get_key(TRUE);
}

// One field of the form: its label, its format and what the caller typed.
struct tGuestField {
    const char *pszLabel;
    const char *pszFormat;
    WORD wFlags;
    char szValue[41];
};

// The guest book: Enter or Down goes to the next field, Up back to the one before,
// Escape leaves without saving. FALSE when the caller left.
bool AskGuestBook(tGuestField (&aFields)[3])
{
    NewScreen();
    pt_set_attrib(PTMakeAttrib(kPTColorCyan | kPTColorBright, kPTColorBlack));
    pt_disp_str("The guest book\n\r\n\r");
    for (int i = 0; i < 3; ++i) {
        pt_set_cursor(static_cast<INT16>(4 + 2 * i), 3);
        pt_set_attrib(kLabelColour);
        pt_disp_str(aFields[i].pszLabel);
    }
    pt_set_cursor(11, 3);
    pt_disp_str("Up and Down move between the fields, Escape leaves.");

    int nField = 0;
    while (nField < 3) {
        tGuestField &Field = aFields[nField];
        const INT16 nResult = pt_edit_str(Field.szValue, Field.pszFormat, static_cast<INT16>(4 + 2 * nField), 18,
                                          kFieldColour, kEditColour, kBlank, Field.wFlags);
        if (nResult == FIELD_RESULT_CANCEL)
            return false;
        if (nResult == FIELD_RESULT_PREVIOUS)
            nField = nField > 0 ? nField - 1 : 0;
        else
            ++nField;
    }
    return true;
}

void GuestBook()
{
    constexpr WORD kFormFlags = FIELD_NAVIGATION | FIELD_EDIT_EXISTING | FIELD_ESCAPE_CANCELS;
    tGuestField aFields[3] = {
        // Letters and spaces; every word starts with a capital, whatever is typed.
        {"Your name", "MMMMMMMMMMMMMMMMMMMMMMMMM", kFormFlags, ""},
        // Digits only: the dashes are there from the start and the cursor skips them.
        {"Birthday", "##'-'##'-'####", kFormFlags | FIELD_FIXED_LITERALS, ""},
        // Digits, spaces and the signs of a telephone number.
        {"Telephone", "TTTTTTTTTTTTTTTTTTTT", kFormFlags, ""},
    };
    const bool bSaved = AskGuestBook(aFields);

    pt_set_cursor(13, 1);
    pt_set_attrib(PTMakeAttrib(kPTColorBrown | kPTColorBright, kPTColorBlack));
    if (!bSaved) {
        pt_disp_str("Nothing was saved.\n\r");
    } else {
        // What the caller typed goes out as it stands, never as a format.
        for (const tGuestField &Field : aFields) {
            pt_disp_str(Field.pszLabel);
            pt_disp_str(": ");
            pt_disp_str(Field.szValue[0] != '\0' ? Field.szValue : "(none)");
            pt_disp_str("\n\r");
        }
        pt_disp_str("Thank you for signing the guest book.\n\r");
    }
    PressAnyKey();
}

}   // namespace

int main(int argc, char *argv[])
{
    std::snprintf(pt_control.pt_prog_name, sizeof pt_control.pt_prog_name, "%s", "Menu Door");
    pt_parse_cmd_line(argc, argv);
    pt_init();

    // The menu greets the caller by name with the RemoteAccess code ^F A, which the kit
    // fills in on both screens once the codes are switched on.
    pt_control.pt_no_ra_codes = FALSE;
    // A remote caller sees the files arrive at the line's speed; the sysop's screen keeps
    // the same pace, and a caller who knows the menu can choose before it is drawn.
    pt_control.pt_emu_simulate_modem = pt_control.baud != 0;

    for (;;) {
        NewScreen();
        // MENU.ANS or MENU.ASC; the key comes back as the hot-key string writes it.
        const char chChoice = pt_hotkey_menu("MENU", "BFQ", TRUE);
        if (chChoice == 'B') {
            NewScreen();
            if (!pt_send_file("BULLETIN"))
                pt_disp_str("The bulletin is missing today.\n\r");
            PressAnyKey();
        } else if (chChoice == 'F') {
            GuestBook();
        } else {
            if (chChoice == 0)
                pt_disp_str("There is no MENU.ANS or MENU.ASC here: start the door in examples/menu_door.\n\r");
            break;
        }
    }
    pt_set_attrib(kPlain);
    pt_disp_str("\n\r\n\rBack to the board. Goodbye.\n\r");
    pt_exit(0, FALSE);
}
