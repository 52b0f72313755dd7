// Spell checking: the sysop's dictionary (a Hunspell dictionary from the distribution),
// which words of the message it looks at, and each caller's own word list.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <portico/portico.h>

// The settings, from quillet.cfg. szSpellDictionary: a dictionary name (looked for in
// the distribution's dictionary directories) or the path of its .dic or .aff file, or
// of the pair without the extension. szSpellWordsDirectory: where callers' word lists
// live; empty for the default ($XDG_STATE_HOME/quillet/words, else ~/.local/state/quillet/words:
// beside the drafts, never among them).
extern char szSpellDictionary[256];
extern char szSpellWordsDirectory[256];
extern BOOL bSpellCheckOnSend;

// Quillet's spelling keywords (SpellDictionary, SpellCheckOnSend, SpellWordsDirectory):
// TRUE when the keyword was one of them (a bad value is reported then).
BOOL SpellConfigKeyword(const char *pszKeyword, const char *pszValue);

// Loads the dictionary the first time it is asked for, and the caller's word list with
// it; later calls answer at once. FALSE when there is no dictionary: the sysop is told
// once in the log, and SpellUnavailableText says it for the caller.
BOOL SpellReady(void);
const char *SpellUnavailableText(void);
// Forgets the dictionary and the word list (tests load another).
void SpellUnload(void);

// A word of the text: its offset and length in bytes (code page 437).
struct tSpellWord {
    size_t nAt;
    size_t nLength;
};

// The next word at or after nFrom that is to be checked at all: not in a quoted or
// kludge line, without digits, not in capitals only, not part of an address, longer
// than one letter. FALSE when there is none.
BOOL SpellNextWord(const char *pszText, size_t nFrom, tSpellWord *pWord);
// The next word from nFrom on that the dictionary, the caller's list and the words
// ignored for this message do not know. Needs SpellReady.
BOOL SpellNextUnknown(const char *pszText, size_t nFrom, tSpellWord *pWord);
// Whether the dictionary (or the caller's list) knows the word (code page 437).
BOOL SpellKnows(const std::string &sWord);
// Up to 8 suggestions, in code page 437; those code page 437 cannot show are left out.
std::vector<std::string> SpellSuggest(const std::string &sWord);
// I: the word is passed over for the rest of this message.
void SpellIgnore(const std::string &sWord);
// A: the word goes into the caller's word list file (and is known from now on). FALSE,
// with errno, when the file could not be written (or is too big to be one: it is left as
// it is); the word is known for this call then.
BOOL SpellAddWord(const std::string &sWord);

// The caller's word list file: the directory, then the caller's name in lower case with
// everything but letters, digits and '_' made '_'. Empty when the caller has no name.
std::string SpellWordListPath(void);
