// DOS services over the host's files (first bodies).
#include "pc/dos.h"

#include <cstdlib>

static uint8_t* g_dta = nullptr;
uint16_t pc_dos_version(void) { return 0x0005; }
uint8_t* pc_dos_get_dta(void) { return g_dta; }
void pc_dos_set_dta(uint8_t* dta) { g_dta = dta; }
uint16_t pc_dos_find_first(const char*, uint16_t) { return kPcDosFileNotFound; }
uint16_t pc_dos_find_next(void) { return kPcDosNoMoreFiles; }
uint16_t pc_dos_get_attributes(const char*, uint16_t*) { return kPcDosFileNotFound; }
uint8_t pc_dos_get_drive(void) { return 2; }
uint8_t pc_dos_set_drive(uint8_t) { return 3; }
uint16_t pc_dos_get_current_dir(uint8_t, char* buffer, size_t) { buffer[0] = '\0'; return 0; }
uint16_t pc_dos_set_current_dir(const char*) { return 0; }
uint16_t pc_dos_delete(const char*) { return kPcDosFileNotFound; }
uint16_t pc_dos_rename(const char*, const char*) { return kPcDosFileNotFound; }
uint16_t pc_dos_disk_free(uint8_t, uint16_t*, uint16_t*, uint16_t*, uint16_t*) { return kPcDosInvalidDrive; }
void pc_dos_exit(uint8_t code) { std::exit(code); }
void pc_dos_add_exit_handler(void (*)(void)) {}
bool pc_dos_resolve_path(const char*, char* host_path, size_t size) { if (size) host_path[0] = '\0'; return false; }
bool pc_dos_name_matches(const char*, const char*) { return false; }
