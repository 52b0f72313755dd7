// DOS EXEC (INT 21h 4B00h) and the child's return code (4Dh). EXEC loads a child the way
// DOS does in conventional memory (pc/memory.h): an environment block and the largest
// free block for its PSP and image, taken from the memory control block chain, the
// child's bytes written there, and everything freed again when it ends (except what a
// child that stays resident keeps). The child itself is a real process on the host,
// run by the child runner; tests put a runner of their own in its place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The EXEC parameter block, with its far pointers as the caller's memory.
struct pc_dos_exec_block {
    uint16_t environment;  // segment of the environment to copy; 0: the caller's own
    const uint8_t* tail;   // length byte, text, 0Dh
    const uint8_t* fcb1;
    const uint8_t* fcb2;
};

// 4B00h: loads and runs `program` (a DOS name) and returns when it has ended. 0, or the
// DOS error: 2 no such file, 3 no such path, 5 access denied, 8 not enough memory,
// 0Ah bad environment, 0Bh bad format.
uint16_t pc_dos_exec(const char* program, const pc_dos_exec_block* block);
// 4Dh: AH the termination kind (0 normal, 1 Ctrl-C, 2 critical error, 3 stayed
// resident), AL the exit code, of the last child; read once, then 0.
uint16_t pc_dos_get_return_code(void);

// What a child did.
struct pc_dos_child {
    uint16_t not_started = 0;  // 0: it ran; else the DOS error EXEC returns
    uint8_t kind = 0;
    uint8_t code = 0;
    uint16_t resident_paragraphs = 0;  // kind 3: the memory its PSP block keeps
};
// Runs a child: its host path, its arguments (argv[0] is the path) and environment,
// each list ending with null.
typedef pc_dos_child (*pc_dos_child_runner)(const char* host_path, const char* const* argv,
                                            const char* const* envp);
// Null: a real process on the host (pc/host/exec.h).
void pc_dos_set_child_runner(pc_dos_child_runner runner);
// The paragraphs a child needs to be loaded (its PSP and image); 64 KB by default.
void pc_dos_set_child_paragraphs(uint16_t paragraphs);

// A command tail as the child's arguments after argv[0]: words split at blanks, double
// quotes keep blanks in a word; a tail that starts with the command processor's /C
// switch becomes "-c" and the rest of the tail as one argument, as Linux shells take it.
std::vector<std::string> pc_dos_tail_arguments(const uint8_t* tail);
