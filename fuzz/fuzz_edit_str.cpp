// Feeds arbitrary formats, starting texts, flags and keys to the field editor. The input
// is: two bytes of flags, the blank character, a byte for the row and one for the column,
// then the format up to a NUL, the starting text up to a NUL, and the keys. Escape
// always cancels, and a quiet input gets Escapes until one is taken alone, so every
// call ends. The text must stay terminated inside its buffer, the buffer's neighbours
// untouched, and the result one of the five.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/local_session.h"

namespace {

constexpr size_t kGuard = 32;
constexpr uint8_t kGuardByte = 0xA5;

// The next NUL-terminated piece of the input.
std::string TakeUntilNul(const uint8_t *&data, size_t &size)
{
    const void *pNul = std::memchr(data, 0, size);
    const size_t n = pNul != nullptr ? static_cast<size_t>(static_cast<const uint8_t *>(pNul) - data) : size;
    std::string piece(reinterpret_cast<const char *>(data), n);
    const size_t nTaken = n < size ? n + 1 : n;
    data += nTaken;
    size -= nTaken;
    return piece;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5)
        return 0;
    const WORD wFlags = static_cast<WORD>(data[0] | data[1] << 8 | FIELD_ESCAPE_CANCELS);
    const char chBlank = static_cast<char>(data[2]);
    const INT16 nRow = static_cast<INT16>(data[3] % 24);   // 0 is refused
    const INT16 nColumn = static_cast<INT16>(data[4] % 81);
    data += 5;
    size -= 5;
    const std::string format = TakeUntilNul(data, size);
    const std::string initial = TakeUntilNul(data, size);
    if (size > 4096)
        return 0;

    fuzz::StartLocalSession('\x1b');
    fuzz::ScreenGuard Guard;
    std::string buffer(kGuard + kPTFieldMaxPositions + 1 + kGuard, static_cast<char>(kGuardByte));
    char *pszText = buffer.data() + kGuard;
    std::memset(pszText, 0, kPTFieldMaxPositions + 1);
    std::memcpy(pszText, initial.data(), initial.size() < kPTFieldMaxPositions ? initial.size() : kPTFieldMaxPositions);
    for (size_t i = 0; i < size; ++i) {
        const tPTInputEvent Event{kPTEventCharacter, TRUE, data[i]};
        PTInQueueAddEvent(hPTInputQueue, &Event);
    }

    const INT16 nResult = pt_edit_str(pszText, format.c_str(), nRow, nColumn, 0x07, 0x70, chBlank, wFlags);

    fuzz::DrainInput();
    if (nResult < FIELD_RESULT_ERROR || nResult > FIELD_RESULT_NEXT)
        std::abort();
    if (std::memchr(pszText, 0, kPTFieldMaxPositions + 1) == nullptr)
        std::abort();
    for (size_t i = 0; i < kGuard; ++i)
        if (static_cast<uint8_t>(buffer[i]) != kGuardByte ||
            static_cast<uint8_t>(buffer[kGuard + kPTFieldMaxPositions + 1 + i]) != kGuardByte)
            std::abort();
    Guard.Check();
    return 0;
}
