// The prose the benchmarks type: words drawn from a fixed list by a seeded generator, so
// every run and every program gets the same text.
#pragma once

#include <cstddef>
#include <string>

inline std::string BenchProse(size_t nLength, unsigned uSeed)
{
    // clang-format off
    static const char *const apszWords[] = {
        "the",  "message", "editor", "sends",  "only",    "what",    "changed", "over",
        "a",    "slow",    "modem",  "line",   "and",     "every",   "caller",  "sees",
        "their", "words",  "wrap",   "at",     "once",    "while",   "typing",  "quietly",
        "through", "long", "paragraphs", "of", "prose"};
    // clang-format on
    std::string Text;
    unsigned u = uSeed;
    while (Text.size() < nLength) {
        u = u * 1103515245u + 12345u;
        Text += apszWords[(u >> 16) % (sizeof apszWords / sizeof apszWords[0])];
        Text += ' ';
    }
    Text.resize(nLength);
    return Text;
}
