"""Spell checking end to end: the real Quillet with the distribution's en_US dictionary
(and one written here for accented words), a telnet caller whose screen is set against
the sysop's cell for cell while the spelling window is up, and the files it leaves."""

import os
import stat

from helpers import QUILLET, Caller, Scratch, Tmux, free_port, screens_differ, wait_for


def spelling_door(scratch, port, config):
    scratch.write("quillet.cfg", config.encode())
    env = {"PORTICO_COM1": "telnet:127.0.0.1:%d" % port, "PORTICO_CONSOLE": "tty",
           "HOME": scratch.dir}
    return Tmux([QUILLET, "-B", "38400", "-P", "0", "-C", "quillet.cfg", "-USERNAME", "Ada", "Lovelace"],
                env=env, cwd=scratch.dir)


def agree(caller, tmux, what):
    diff = screens_differ(caller, tmux)
    assert diff == [], "%s: the caller's screen differs from the sysop's: %s" % (what, diff[:4])


def test_the_window_on_both_screens_and_its_keys():
    port = free_port()
    text = b"A wrold of wonderfull zorbly engines.\r\n CB> teh quote stays\r\n"
    with Scratch(text=text) as scratch, \
            spelling_door(scratch, port, "SpellWordsDirectory %s/words\n" % scratch.dir) as tmux:
        caller = Caller(port)
        assert caller.connect(), "the caller connects"
        assert caller.wait_for_text("[ESC] for Quillet menu"), caller.text()

        caller.send("\x17")
        assert caller.wait_for_text("Not in the dictionary: wrold"), caller.text()
        rows = caller.rows(18, 23)
        assert rows[0].startswith("\u250c") and "Spell check" in rows[0], rows
        assert rows[2].startswith("\u2502 1 world "), rows
        agree(caller, tmux, "the first word")
        # The word is marked where it stands: bright white on red.
        line = caller.screen.buffer[6]
        assert [line[x].bg for x in range(1, 8)] == ["black"] + ["red"] * 5 + ["black"], \
            [(line[x].data, line[x].bg) for x in range(8)]

        caller.send("1")
        assert caller.wait_for_text("Not in the dictionary: wonderfull"), caller.text()
        agree(caller, tmux, "after a replacement")
        caller.send("e")
        assert caller.wait_for_text("Replace with: wonderfull"), caller.text()
        caller.send("\bl\b\r")
        assert caller.wait_for_text("Not in the dictionary: zorbly"), caller.text()
        caller.send("a")
        assert caller.wait_for_text("Spell check done: 2 words changed."), caller.text()
        agree(caller, tmux, "the notice")
        caller.send("\r")
        wait_for(lambda: (caller.pump() or True) and "Spell check done" not in caller.text(), 5)
        assert caller.rows(7, 8) == ["A world of wonderful zorbly engines.", " CB> teh quote stays"], \
            caller.rows(7, 8)
        assert caller.rows(18, 23) == [""] * 6, "the window is gone: %s" % caller.rows(18, 23)
        agree(caller, tmux, "back in the editor")

        caller.send("\x1a")
        assert caller.wait_for_text("Quillet Menu"), caller.text()
        caller.send("s")
        assert tmux.wait_exit() == 0, tmux.exit_status()
        assert scratch.read("MSGTMP") == b"A world of wonderful zorbly engines.\r\n CB> teh quote stays\r\n", \
            scratch.read("MSGTMP")
        words = os.path.join(scratch.dir, "words", "ada_lovelace")
        assert scratch.read("words/ada_lovelace") == b"zorbly\n", scratch.read("words/ada_lovelace")
        assert stat.S_IMODE(os.stat(words).st_mode) == 0o600, oct(os.stat(words).st_mode)
        caller.close()


def test_accented_words_are_replaced_in_code_page_437():
    port = free_port()
    with Scratch(text=b"A cafe for Muller.\r\n") as scratch:
        scratch.write("small.aff", b"SET UTF-8\nTRY aeioulcfrmn\xc3\xa9\xc3\xbc\n")
        scratch.write("small.dic", "3\ncafé\nMüller\nfor\n".encode("utf-8"))
        with spelling_door(scratch, port, "SpellDictionary %s/small.dic\n" % scratch.dir) as tmux:
            caller = Caller(port)
            assert caller.connect(), "the caller connects"
            assert caller.wait_for_text("[ESC] for Quillet menu"), caller.text()
            caller.send("\x17")
            assert caller.wait_for_text("Not in the dictionary: cafe"), caller.text()
            assert caller.wait_for_text("1 caf\u00e9"), caller.rows(18, 23)
            caller.send("1")
            assert caller.wait_for_text("Not in the dictionary: Muller"), caller.text()
            assert caller.wait_for_text("1 M\u00fcller"), caller.rows(18, 23)
            caller.send("1")
            assert caller.wait_for_text("Spell check done: 2 words changed."), caller.text()
            agree(caller, tmux, "the notice over accented words")
            caller.send("\r\x1a")
            assert caller.wait_for_text("Quillet Menu"), caller.text()
            caller.send("s")
            assert tmux.wait_exit() == 0, tmux.exit_status()
            assert scratch.read("MSGTMP") == b"A caf\x82 for M\x81ller.\r\n", scratch.read("MSGTMP")
            caller.close()


def test_without_a_dictionary_the_editor_goes_on():
    port = free_port()
    with Scratch(text=b"Teh end\r\n") as scratch, \
            spelling_door(scratch, port, "SpellDictionary xx_NONE\n") as tmux:
        caller = Caller(port)
        assert caller.connect(), "the caller connects"
        assert caller.wait_for_text("[ESC] for Quillet menu"), caller.text()
        caller.send("\x17")
        assert caller.wait_for_text("Spell checking is not available: no dictionary xx_NONE is installed."), \
            caller.text()
        agree(caller, tmux, "the notice")
        caller.send("\rSo \x1a")
        assert caller.wait_for_text("Quillet Menu"), caller.text()
        caller.send("s")
        assert tmux.wait_exit() == 0, tmux.exit_status()
        assert scratch.read("MSGTMP") == b"So Teh end\r\n", scratch.read("MSGTMP")
        caller.close()
