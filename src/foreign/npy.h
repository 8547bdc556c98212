// foreign/npy.h: the layout of a .npy file, shared by reading and mapping.
#pragma once
#include <cstdint>
#include <string>
#include "core/array.h"

namespace zu {

struct NpyLayout {
    uint32_t type;        // the Zu type of the atoms
    int size;             // bytes per atom in the file
    bool big;             // big-endian atoms
    bool wide;            // int64 atoms
    bool fortran;         // axes stored last first
    int rank;
    int32_t shape[MAX_RANK];
    int64_t atoms;
    int64_t data_offset;  // where the atoms begin
};

// Reads and checks the header of the open .npy file; false after "domain error" (not a
// .npy file, a malformed header, a dtype without Zu atoms), "length error" (the data is
// not as long as the header says), "limit error" or "interface error".
bool read_npy_header(int descriptor, NpyLayout* layout);
// The magic, version, length and padded header of a little-endian C-order array.
std::string npy_header(uint32_t type, int rank, const int32_t* shape);

}  // namespace zu
