// A bounded ring of bytes, as the serial drivers and the UARTs buffer them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

template <size_t N>
struct pc_byte_ring {
    std::array<uint8_t, N> bytes{};
    size_t head = 0;  // next to take
    size_t count = 0;

    bool empty() const { return count == 0; }
    size_t room() const { return N - count; }
    void clear() { head = count = 0; }
    void put(uint8_t b) { bytes[(head + count++) % N] = b; }
    uint8_t take()
    {
        const uint8_t b = bytes[head];
        head = (head + 1) % N;
        --count;
        return b;
    }
    // The longest run of stored bytes that lies in one piece, its start, and dropping
    // it (or part of it) once written elsewhere.
    size_t run() const { return count < N - head ? count : N - head; }
    const uint8_t* run_start() const { return &bytes[head]; }
    void drop(size_t n)
    {
        head = (head + n) % N;
        count -= n;
    }
    // The longest run of free space in one piece, its start, and counting what was
    // then written there.
    size_t free_run() const
    {
        const size_t tail = (head + count) % N;
        const size_t to_end = N - tail;
        return room() < to_end ? room() : to_end;
    }
    uint8_t* free_start() { return &bytes[(head + count) % N]; }
    void added(size_t n) { count += n; }
};
