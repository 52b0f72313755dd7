// Quoting: the lines of the original a reply can quote, and the quote window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <portico/portico.h>

// How a reply starts: with the quoted text in the editor, or empty with the window open.
// clang-format off
enum tQuoteStart : BYTE { QUOTE_START_TEXT = 0, QUOTE_START_WINDOW = 1 };
// clang-format on

// Settings (QuoteFile, QuoteStart, QuoteReWrap and the window's colours in quillet.cfg).
extern char szQuoteFile[80];
extern tQuoteStart QuoteStart;
extern BOOL bQuoteReWrap;
extern BYTE btQuoteTitleColor, btQuoteTextColor, btQuoteHighlightColor, btQuoteMarkColor;

// Quoted lines end by column 79.
constexpr size_t kQuoteLineWidth = 79;
// The most of an original that is read (a bigger file is quoted up to there).
constexpr size_t kQuoteSourceMost = 4u << 20;

// The prefix made from the original author's name: " XY> " from the first letters of
// the first and last words made of letters, the first two letters of a one-word name,
// " > " with no name.
std::string QuotePrefixFor(std::string_view sAuthor);
// The length of the quote prefix a line carries (" XY> ", "XY>", ">", "> >" and deeper,
// with the blank after it), 0 for none.
size_t QuotePrefixLength(std::string_view sLine);
// The lines an original offers for quoting (see the README): prefixed, re-wrapped to
// column 79 when bReWrap, kludge, tear and origin lines and the trailing empty lines left
// out, control characters as blanks.
std::vector<std::string> QuoteLinesFrom(std::string_view sOriginal, std::string_view sAuthor, BOOL bReWrap);

// The quote source of this reply: the quote file where one is named and exists, else the
// message file as the BBS wrote it. Empty for a new message.
void QuoteLoadSource(const char *pszMessageFile, std::string_view sAuthor);
const std::vector<std::string> &QuoteSourceLines(void);

// The quote window over the lower part of the editing area (the one the editor was
// given) until Escape or Ctrl-Q; with no quote source, a notice says so.
void QuoteWindow(tPTEditState *pEditor, INT16 nAreaLeft, INT16 nAreaTop, INT16 nAreaRight, INT16 nAreaBottom);
// A quillet.cfg keyword of quoting taken (bad values reported); FALSE when it is none.
BOOL QuoteConfigKeyword(const char *pszKeyword, const char *pszValue);
