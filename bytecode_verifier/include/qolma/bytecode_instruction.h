/*
 * Decodes single bytecode instructions from raw memory, using constexpr tables that give an
 * opcode's format and flags and a format's size and operand positions. Range lists are expanded at
 * build time into arrays with a slot per defined opcode, and static assertions stop the build when
 * the format list has a gap, a repeat or an undefined opcode. LookUp and FindOpcode take an end
 * pointer and report a bad or cut-off instruction, while BytecodeInst holds a bare pointer and
 * checks no bounds. A walk over a buffer therefore has to get Fit::OK from LookUp before it reads
 * operands through BytecodeInst or ReadRegister.
 */
#ifndef QOLMA_BYTECODE_INSTRUCTION_H
#define QOLMA_BYTECODE_INSTRUCTION_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "qolma/logger.h"

namespace qolma {

// Operand layouts and opcode properties of the code-record instructions.
// Every answer is a lookup in tables fixed at build time.
namespace bytecode_tables {

// Operands are located in bits because some share a byte: in V4_V4, {8, 4} is the low half of byte
// 1 and {12, 4} its high half. The largest offset in FORMATS is 80, so a uint8_t is enough.
struct Operand {
    uint8_t offset;  // bit offset from the first bit of the instruction
    uint8_t width;   // bits
};

// The counts, not the arrays, say how many operands exist: unused array entries are zeroed, with
// width 0, and must not be read. size is in bytes and includes the opcode, so IMM16_V8 has size 4:
// opcode, two immediate bytes, register.
struct FormatInfo {
    uint8_t size;
    uint8_t num_regs;
    uint8_t num_imms;
    uint8_t num_ids;
    std::array<Operand, 4> regs;
    std::array<Operand, 3> imms;
    std::array<Operand, 2> ids;
};

// The position of a row is its format number, which FORMAT_RANGES repeats as a literal. Inserting
// or moving a row shifts the numbers after it, so the ranges have to be renumbered with it.
constexpr size_t NUM_FORMATS = 64;
constexpr uint8_t NO_FORMAT = 0xFF;

// Indexed by format number; names in the comments.
constexpr std::array<FormatInfo, NUM_FORMATS> FORMATS = {{
    {3, 0, 0, 1, {}, {}, {{{8, 16}}}},                                                    // ID16
    {3, 0, 1, 0, {}, {{{8, 16}}}, {}},                                                    // IMM16
    {5, 0, 1, 1, {}, {{{8, 16}}}, {{{24, 16}}}},                                          // IMM16_ID16
    {10, 1, 2, 2, {{{72, 8}}}, {{{8, 16}, {56, 16}}}, {{{24, 16}, {40, 16}}}},            // IMM16_ID16_ID16_IMM16_V8
    {6, 0, 2, 1, {}, {{{8, 16}, {40, 8}}}, {{{24, 16}}}},                                 // IMM16_ID16_IMM8
    {6, 1, 1, 1, {{{40, 8}}}, {{{8, 16}}}, {{{24, 16}}}},                                 // IMM16_ID16_V8
    {5, 0, 2, 0, {}, {{{8, 16}, {24, 16}}}, {}},                                          // IMM16_IMM16
    {5, 1, 2, 0, {{{32, 8}}}, {{{8, 16}, {24, 8}}}, {}},                                  // IMM16_IMM8_V8
    {4, 1, 1, 0, {{{24, 8}}}, {{{8, 16}}}, {}},                                           // IMM16_V8
    {6, 1, 2, 0, {{{24, 8}}}, {{{8, 16}, {32, 16}}}, {}},                                 // IMM16_V8_IMM16
    {5, 2, 1, 0, {{{24, 8}, {32, 8}}}, {{{8, 16}}}, {}},                                  // IMM16_V8_V8
    {5, 0, 1, 0, {}, {{{8, 32}}}, {}},                                                    // IMM32
    {2, 0, 2, 0, {}, {{{8, 4}, {12, 4}}}, {}},                                            // IMM4_IMM4
    {9, 0, 1, 0, {}, {{{8, 64}}}, {}},                                                    // IMM64
    {2, 0, 1, 0, {}, {{{8, 8}}}, {}},                                                     // IMM8
    {4, 0, 1, 1, {}, {{{8, 8}}}, {{{16, 16}}}},                                           // IMM8_ID16
    {9, 1, 2, 2, {{{64, 8}}}, {{{8, 8}, {48, 16}}}, {{{16, 16}, {32, 16}}}},              // IMM8_ID16_ID16_IMM16_V8
    {5, 0, 2, 1, {}, {{{8, 8}, {32, 8}}}, {{{16, 16}}}},                                  // IMM8_ID16_IMM8
    {5, 1, 1, 1, {{{32, 8}}}, {{{8, 8}}}, {{{16, 16}}}},                                  // IMM8_ID16_V8
    {4, 0, 2, 0, {}, {{{8, 8}, {16, 16}}}, {}},                                           // IMM8_IMM16
    {6, 0, 3, 0, {}, {{{8, 8}, {16, 16}, {32, 16}}}, {}},                                 // IMM8_IMM16_IMM16
    {7, 1, 3, 0, {{{48, 8}}}, {{{8, 8}, {16, 16}, {32, 16}}}, {}},                        // IMM8_IMM16_IMM16_V8
    {3, 0, 2, 0, {}, {{{8, 8}, {16, 8}}}, {}},                                            // IMM8_IMM8
    {4, 1, 2, 0, {{{24, 8}}}, {{{8, 8}, {16, 8}}}, {}},                                   // IMM8_IMM8_V8
    {3, 1, 1, 0, {{{16, 8}}}, {{{8, 8}}}, {}},                                            // IMM8_V8
    {5, 1, 2, 0, {{{16, 8}}}, {{{8, 8}, {24, 16}}}, {}},                                  // IMM8_V8_IMM16
    {4, 2, 1, 0, {{{16, 8}, {24, 8}}}, {{{8, 8}}}, {}},                                   // IMM8_V8_V8
    {5, 3, 1, 0, {{{16, 8}, {24, 8}, {32, 8}}}, {{{8, 8}}}, {}},                          // IMM8_V8_V8_V8
    {6, 4, 1, 0, {{{16, 8}, {24, 8}, {32, 8}, {40, 8}}}, {{{8, 8}}}, {}},                 // IMM8_V8_V8_V8_V8
    {1, 0, 0, 0, {}, {}, {}},                                                             // NONE
    {4, 0, 0, 1, {}, {}, {{{16, 16}}}},                                                   // PREF_ID16
    {10, 2, 2, 1, {{{64, 8}, {72, 8}}}, {{{32, 16}, {48, 16}}}, {{{16, 16}}}},            // PREF_ID16_IMM16_IMM16_V8_V8
    {6, 0, 0, 1, {}, {}, {{{16, 32}}}},                                                   // PREF_ID32
    {7, 0, 1, 1, {}, {{{48, 8}}}, {{{16, 32}}}},                                          // PREF_ID32_IMM8
    {7, 1, 0, 1, {{{48, 8}}}, {}, {{{16, 32}}}},                                          // PREF_ID32_V8
    {4, 0, 1, 0, {}, {{{16, 16}}}, {}},                                                   // PREF_IMM16
    {6, 0, 1, 1, {}, {{{16, 16}}}, {{{32, 16}}}},                                         // PREF_IMM16_ID16
    {11, 1, 2, 2, {{{80, 8}}}, {{{16, 16}, {64, 16}}}, {{{32, 16}, {48, 16}}}},           // PREF_IMM16_ID16_ID16_IMM16_V8
    {6, 0, 2, 0, {}, {{{16, 16}, {32, 16}}}, {}},                                         // PREF_IMM16_IMM16
    {7, 1, 2, 0, {{{48, 8}}}, {{{16, 16}, {32, 16}}}, {}},                                // PREF_IMM16_IMM16_V8
    {5, 1, 1, 0, {{{32, 8}}}, {{{16, 16}}}, {}},                                          // PREF_IMM16_V8
    {6, 2, 1, 0, {{{32, 8}, {40, 8}}}, {{{16, 16}}}, {}},                                 // PREF_IMM16_V8_V8
    {6, 0, 1, 0, {}, {{{16, 32}}}, {}},                                                   // PREF_IMM32
    {4, 1, 2, 0, {{{24, 8}}}, {{{16, 4}, {20, 4}}}, {}},                                  // PREF_IMM4_IMM4_V8
    {3, 0, 1, 0, {}, {{{16, 8}}}, {}},                                                    // PREF_IMM8
    {8, 1, 3, 0, {{{56, 8}}}, {{{16, 8}, {24, 16}, {40, 16}}}, {}},                       // PREF_IMM8_IMM16_IMM16_V8
    {8, 1, 2, 0, {{{56, 8}}}, {{{16, 8}, {24, 32}}}, {}},                                 // PREF_IMM8_IMM32_V8
    {5, 1, 2, 0, {{{32, 8}}}, {{{16, 8}, {24, 8}}}, {}},                                  // PREF_IMM8_IMM8_V8
    {4, 1, 1, 0, {{{24, 8}}}, {{{16, 8}}}, {}},                                           // PREF_IMM8_V8
    {5, 2, 1, 0, {{{24, 8}, {32, 8}}}, {{{16, 8}}}, {}},                                  // PREF_IMM8_V8_V8
    {2, 0, 0, 0, {}, {}, {}},                                                             // PREF_NONE
    {3, 1, 0, 0, {{{16, 8}}}, {}, {}},                                                    // PREF_V8
    {7, 1, 1, 0, {{{16, 8}}}, {{{24, 32}}}, {}},                                          // PREF_V8_IMM32
    {4, 2, 0, 0, {{{16, 8}, {24, 8}}}, {}, {}},                                           // PREF_V8_V8
    {5, 3, 0, 0, {{{16, 8}, {24, 8}, {32, 8}}}, {}, {}},                                  // PREF_V8_V8_V8
    {6, 4, 0, 0, {{{16, 8}, {24, 8}, {32, 8}, {40, 8}}}, {}, {}},                         // PREF_V8_V8_V8_V8
    {5, 2, 0, 0, {{{8, 16}, {24, 16}}}, {}, {}},                                          // V16_V16
    {2, 2, 0, 0, {{{8, 4}, {12, 4}}}, {}, {}},                                            // V4_V4
    {2, 1, 0, 0, {{{8, 8}}}, {}, {}},                                                     // V8
    {4, 1, 1, 0, {{{8, 8}}}, {{{16, 16}}}, {}},                                           // V8_IMM16
    {3, 1, 1, 0, {{{8, 8}}}, {{{16, 8}}}, {}},                                            // V8_IMM8
    {3, 2, 0, 0, {{{8, 8}, {16, 8}}}, {}, {}},                                            // V8_V8
    {4, 3, 0, 0, {{{8, 8}, {16, 8}, {24, 8}}}, {}, {}},                                   // V8_V8_V8
    {5, 4, 0, 0, {{{8, 8}, {16, 8}, {24, 8}, {32, 8}}}, {}, {}},                          // V8_V8_V8_V8
}};

// Opcode tables: 0x00-0xDB, then the second bytes of FB, FC, FD and FE.
constexpr size_t NUM_PRIMARY = 0xDC;
// How many second bytes are defined behind 0xFB, 0xFC, 0xFD and 0xFE, counted from 0 without gaps.
// The same numbers are written out again in NUM_OPCODES and PREFIX_BASES, so a new prefixed opcode
// means changing them together.
constexpr std::array<size_t, 4> PREFIX_COUNTS = {9, 47, 20, 10};
// 220 + 9 + 47 + 20 + 10 = 306. The value doubles as the index of undefined opcodes, so tables
// that must answer for those have one slot more.
constexpr size_t NUM_OPCODES = NUM_PRIMARY + 9 + 47 + 20 + 10;
constexpr uint8_t FIRST_PREFIX = 0xFB;
constexpr std::array<size_t, 4> PREFIX_BASES = {NUM_PRIMARY, NUM_PRIMARY + 9, NUM_PRIMARY + 9 + 47,
                                                NUM_PRIMARY + 9 + 47 + 20};

// A dense index of a defined opcode, or NUM_OPCODES for an undefined one.
constexpr size_t OpcodeIndex(uint16_t opcode)
{
    // The first byte of the instruction is the low byte here, and a second opcode byte is the high
    // one. 0x12FC is prefix 0xFC with second byte 0x12 and gets index 229 + 18 = 247.
    uint8_t low = opcode & 0xFFU;
    uint8_t high = opcode >> 8U;
    // An unprefixed opcode must have a zero high byte, so 0x0144 is undefined although 0x44 is
    // not. First bytes 0xDC to 0xFA are undefined as well.
    if (low < FIRST_PREFIX) {
        return (high == 0 && low < NUM_PRIMARY) ? low : NUM_OPCODES;
    }
    size_t prefix = static_cast<size_t>(low - FIRST_PREFIX);
    if (prefix >= PREFIX_COUNTS.size()) {
        return NUM_OPCODES;  // 0xFF is not a prefix
    }
    return high < PREFIX_COUNTS[prefix] ? PREFIX_BASES[prefix] + high : NUM_OPCODES;
}

// Both ends are included, and a loop over the range stops on equality with last. So first must
// reach last by NextOpcode steps: same prefix, and first not above last.
struct Range {
    uint16_t first;  // opcode value
    uint16_t last;
};

constexpr uint16_t P(uint8_t prefix, uint8_t second) { return static_cast<uint16_t>(prefix | (second << 8U)); }

// count is needed because the unused tail of ranges is zero-filled, and {0, 0} is itself a valid
// range that names opcode 0x00.
struct FormatRanges {
    uint8_t format;
    std::array<Range, 24> ranges;
    size_t count;
};

// clang-format off
constexpr FormatRanges FORMAT_RANGES[] = {
    {0, {{{0x3E, 0x3E}, {0xD3, 0xD3}}}, 2},
    {1, {{{0x4E, 0x4E}, {0x50, 0x50}, {0x80, 0x80}, {0x84, 0x84}, {0x95, 0x95}, {0x9B, 0x9B}, {0x9D, 0xA6}, {0xAB, 0xAB}, {0xC1, 0xC1}}}, 9},
    {2, {{{0x41, 0x41}, {0x47, 0x48}, {0x7F, 0x7F}, {0x81, 0x82}, {0x8C, 0x8D}, {0x90, 0x90}, {0x92, 0x94}}}, 7},
    {3, {{{0x75, 0x75}}}, 1},
    {4, {{{0x72, 0x72}, {0x74, 0x74}, {0xBE, 0xBE}}}, 3},
    {5, {{{0x91, 0x91}, {0xCC, 0xCC}, {0xD1, 0xD1}, {0xD4, 0xD4}}}, 4},
    {6, {{{0x88, 0x88}}}, 1},
    {7, {{{0x83, 0x83}}}, 1},
    {8, {{{0x85, 0x85}, {0x87, 0x87}, {0x96, 0x96}, {0xAC, 0xAC}, {0xB5, 0xB5}, {0xC7, 0xC7}}}, 6},
    {9, {{{0x89, 0x89}, {0xCB, 0xCB}}}, 2},
    {10, {{{0x86, 0x86}, {0xC8, 0xC8}, {0xCA, 0xCA}, {0xD2, 0xD2}}}, 4},
    {11, {{{0x62, 0x62}, {0x98, 0x98}, {0x9A, 0x9A}, {0x9C, 0x9C}}}, 4},
    {12, {{{0x3C, 0x3D}}}, 1},
    {13, {{{0x63, 0x63}}}, 1},
    {14, {{{0x05, 0x05}, {0x09, 0x09}, {0x1C, 0x22}, {0x29, 0x29}, {0x4B, 0x4B}, {0x4D, 0x4D}, {0x4F, 0x4F}, {0x51, 0x5B}, {0x67, 0x67}, {0x76, 0x76}, {0x7B, 0x7E}, {0xCF, 0xCF}, {0xD6, 0xD7}}}, 13},
    {15, {{{0x06, 0x07}, {0x3F, 0x40}, {0x42, 0x42}, {0x46, 0x46}, {0x49, 0x4A}, {0xB6, 0xB6}}}, 6},
    {16, {{{0x35, 0x35}}}, 1},
    {17, {{{0x33, 0x34}, {0x71, 0x71}}}, 2},
    {18, {{{0x43, 0x43}, {0x7A, 0x7A}, {0x8E, 0x8E}, {0xD0, 0xD0}, {0xDB, 0xDB}}}, 5},
    {19, {{{0x3A, 0x3A}}}, 1},
    {20, {{{0xD8, 0xD8}, {0xDA, 0xDA}}}, 2},
    {21, {{{0xD9, 0xD9}}}, 1},
    {22, {{{0x8A, 0x8B}}}, 1},
    {23, {{{0x08, 0x08}, {0x31, 0x32}, {0x73, 0x73}, {0xBB, 0xBB}}}, 4},
    {24, {{{0x0A, 0x1B}, {0x25, 0x28}, {0x2A, 0x2A}, {0x2D, 0x2D}, {0x37, 0x37}, {0x39, 0x39}, {0x4C, 0x4C}, {0x68, 0x68}, {0x77, 0x77}, {0xB4, 0xB4}, {0xB9, 0xB9}}}, 11},
    {25, {{{0x3B, 0x3B}, {0x79, 0x79}}}, 2},
    {26, {{{0x2B, 0x2B}, {0x2E, 0x2E}, {0x38, 0x38}, {0x78, 0x78}, {0x99, 0x99}, {0xB3, 0xB3}, {0xBA, 0xBA}, {0xC9, 0xC9}}}, 8},
    {27, {{{0x2C, 0x2C}, {0x2F, 0x2F}}}, 2},
    {28, {{{0x30, 0x30}}}, 1},
    {29, {{{0x00, 0x04}, {0x23, 0x24}, {0x64, 0x66}, {0x69, 0x70}, {0xAD, 0xB0}, {0xBD, 0xBD}, {0xBF, 0xC0}, {0xD5, 0xD5}}}, 8},
    {30, {{{P(0xFE, 0x09), P(0xFE, 0x09)}}}, 1},
    {31, {{{P(0xFC, 0x12), P(0xFC, 0x12)}}}, 1},
    {32, {{{P(0xFC, 0x23), P(0xFC, 0x24)}, {P(0xFC, 0x28), P(0xFC, 0x2A)}}}, 2},
    {33, {{{P(0xFC, 0x27), P(0xFC, 0x27)}}}, 1},
    {34, {{{P(0xFC, 0x25), P(0xFC, 0x26)}}}, 1},
    {35, {{{P(0xFB, 0x08), P(0xFB, 0x08)}, {P(0xFC, 0x03), P(0xFC, 0x04)}, {P(0xFC, 0x2C), P(0xFC, 0x2C)}, {P(0xFD, 0x02), P(0xFD, 0x02)}, {P(0xFD, 0x0B), P(0xFD, 0x0B)}, {P(0xFD, 0x0E), P(0xFD, 0x13)}, {P(0xFE, 0x08), P(0xFE, 0x08)}}}, 7},
    {36, {{{P(0xFB, 0x04), P(0xFB, 0x04)}, {P(0xFD, 0x03), P(0xFD, 0x03)}}}, 2},
    {37, {{{P(0xFB, 0x07), P(0xFB, 0x07)}}}, 1},
    {38, {{{P(0xFD, 0x0C), P(0xFD, 0x0D)}}}, 1},
    {39, {{{P(0xFC, 0x22), P(0xFC, 0x22)}}}, 1},
    {40, {{{P(0xFC, 0x0F), P(0xFC, 0x0F)}, {P(0xFC, 0x11), P(0xFC, 0x11)}, {P(0xFD, 0x01), P(0xFD, 0x01)}, {P(0xFD, 0x04), P(0xFD, 0x07)}}}, 4},
    {41, {{{P(0xFD, 0x00), P(0xFD, 0x00)}}}, 1},
    {42, {{{P(0xFD, 0x08), P(0xFD, 0x08)}}}, 1},
    {43, {{{P(0xFC, 0x20), P(0xFC, 0x20)}}}, 1},
    {44, {{{P(0xFE, 0x07), P(0xFE, 0x07)}}}, 1},
    {45, {{{P(0xFB, 0x05), P(0xFB, 0x05)}}}, 1},
    {46, {{{P(0xFB, 0x02), P(0xFB, 0x02)}}}, 1},
    {47, {{{P(0xFC, 0x21), P(0xFC, 0x21)}}}, 1},
    {48, {{{P(0xFB, 0x06), P(0xFB, 0x06)}}}, 1},
    {49, {{{P(0xFB, 0x01), P(0xFB, 0x01)}}}, 1},
    {50, {{{P(0xFB, 0x00), P(0xFB, 0x00)}, {P(0xFB, 0x03), P(0xFB, 0x03)}, {P(0xFC, 0x00), P(0xFC, 0x01)}, {P(0xFC, 0x2B), P(0xFC, 0x2B)}, {P(0xFE, 0x00), P(0xFE, 0x03)}}}, 5},
    {51, {{{P(0xFC, 0x05), P(0xFC, 0x0B)}, {P(0xFC, 0x13), P(0xFC, 0x15)}, {P(0xFC, 0x2D), P(0xFC, 0x2D)}, {P(0xFE, 0x04), P(0xFE, 0x05)}}}, 4},
    {52, {{{P(0xFC, 0x1D), P(0xFC, 0x1D)}, {P(0xFD, 0x09), P(0xFD, 0x0A)}}}, 2},
    {53, {{{P(0xFC, 0x02), P(0xFC, 0x02)}, {P(0xFC, 0x0C), P(0xFC, 0x0C)}, {P(0xFC, 0x16), P(0xFC, 0x1C)}, {P(0xFC, 0x2E), P(0xFC, 0x2E)}, {P(0xFE, 0x06), P(0xFE, 0x06)}}}, 5},
    {54, {{{P(0xFC, 0x0D), P(0xFC, 0x0D)}, {P(0xFC, 0x10), P(0xFC, 0x10)}, {P(0xFC, 0x1E), P(0xFC, 0x1F)}}}, 3},
    {55, {{{P(0xFC, 0x0E), P(0xFC, 0x0E)}}}, 1},
    {56, {{{0x8F, 0x8F}}}, 1},
    {57, {{{0x44, 0x44}}}, 1},
    {58, {{{0x36, 0x36}, {0x60, 0x61}, {0x97, 0x97}, {0xB1, 0xB1}, {0xB7, 0xB7}, {0xC2, 0xC5}, {0xCD, 0xCE}}}, 7},
    {59, {{{0xA7, 0xAA}}}, 1},
    {60, {{{0x5C, 0x5F}}}, 1},
    {61, {{{0x45, 0x45}, {0xB2, 0xB2}, {0xC6, 0xC6}}}, 3},
    {62, {{{0xB8, 0xB8}}}, 1},
    {63, {{{0xBC, 0xBC}}}, 1},
};

// An opcode may appear under several flags, and its bits are then combined: 0x35 is listed for
// 0x2, 0x8 and 0x40000, giving 0x4000A.
struct FlagRanges {
    uint32_t flag;
    std::array<Range, 48> ranges;
    size_t count;
};

// Ranges here have to name defined opcodes. An undefined one would put its flag in the shared last
// slot of the table, and HasFlag would then report it for undefined opcodes in general.
constexpr FlagRanges FLAG_RANGES[] = {
    {0x2, {{{0x33, 0x35}, {0x74, 0x75}, {0xBE, 0xBE}, {P(0xFB, 0x07), P(0xFB, 0x07)}, {P(0xFC, 0x12), P(0xFC, 0x12)}}}, 5},
    {0x4, {{{0x3E, 0x43}, {0x46, 0x4A}, {0x71, 0x72}, {0x7A, 0x7A}, {0x7F, 0x7F}, {0x8C, 0x8E}, {0x90, 0x94}, {0xCC, 0xCC}, {0xD0, 0xD1}, {0xD3, 0xD4}, {0xDB, 0xDB}, {P(0xFC, 0x23), P(0xFC, 0x2A)}, {P(0xFE, 0x09), P(0xFE, 0x09)}}}, 13},
    {0x8, {{{0x06, 0x07}, {0x35, 0x35}, {0x75, 0x75}, {0x81, 0x82}, {0xB6, 0xB6}, {P(0xFB, 0x04), P(0xFB, 0x04)}, {P(0xFB, 0x07), P(0xFB, 0x07)}, {P(0xFD, 0x03), P(0xFD, 0x03)}}}, 8},
    {0x40000, {{{0x05, 0x07}, {0x0A, 0x1B}, {0x1D, 0x22}, {0x25, 0x25}, {0x27, 0x28}, {0x33, 0x35}, {0x3F, 0x41}, {0x47, 0x48}, {0x74, 0x76}, {0x7F, 0x82}, {0x8C, 0x8D}, {0xBE, 0xBE}, {0xC1, 0xC1}, {P(0xFB, 0x07), P(0xFB, 0x07)}}}, 14},
    {0x80000, {{{0x08, 0x08}, {0x1C, 0x1C}, {0x26, 0x26}, {0x29, 0x32}, {0x37, 0x3B}, {0x42, 0x43}, {0x46, 0x46}, {0x49, 0x4C}, {0x67, 0x68}, {0x71, 0x73}, {0x77, 0x7A}, {0x83, 0x89}, {0x8E, 0x8E}, {0x90, 0x96}, {0x99, 0x99}, {0xAB, 0xAC}, {0xB4, 0xB5}, {0xB9, 0xBB}, {0xC7, 0xCC}, {0xD0, 0xD2}, {0xD4, 0xD4}, {0xD8, 0xDB}, {P(0xFB, 0x01), P(0xFB, 0x02)}, {P(0xFB, 0x05), P(0xFB, 0x06)}}}, 24},
};
// clang-format on

// Ranges never cross a prefix, so stepping the second byte walks them.
constexpr uint16_t NextOpcode(uint16_t opcode)
{
    // The part that varies is the high byte after a prefix and the low byte otherwise: 0x23FC is
    // followed by 0x24FC, but 0x3E by 0x3F.
    return (opcode & 0xFFU) >= FIRST_PREFIX ? static_cast<uint16_t>(opcode + 0x100) : static_cast<uint16_t>(opcode + 1);
}

// The extra last slot is the one OpcodeIndex selects for an undefined opcode. It keeps NO_FORMAT,
// so lookups need no separate test for that case.
constexpr std::array<uint8_t, NUM_OPCODES + 1> BuildFormatTable()
{
    std::array<uint8_t, NUM_OPCODES + 1> table {};
    // Zero is a real format number, so without this fill an opcode missing from the ranges would
    // pass for ID16 and the gap would go unnoticed.
    for (auto& entry : table) {
        entry = NO_FORMAT;
    }
    for (const auto& item : FORMAT_RANGES) {
        for (size_t r = 0; r < item.count; ++r) {
            for (uint16_t op = item.ranges[r].first;; op = NextOpcode(op)) {
                table[OpcodeIndex(op)] = item.format;
                if (op == item.ranges[r].last) {
                    break;
                }
            }
        }
    }
    return table;
}

// Slots start at 0 and gather bits with |=, so an opcode outside the ranges has no flags and one
// named under several flags keeps them together. Plain assignment would leave just the flag listed
// last.
constexpr std::array<uint32_t, NUM_OPCODES + 1> BuildFlagTable()
{
    std::array<uint32_t, NUM_OPCODES + 1> table {};
    for (const auto& item : FLAG_RANGES) {
        for (size_t r = 0; r < item.count; ++r) {
            for (uint16_t op = item.ranges[r].first;; op = NextOpcode(op)) {
                table[OpcodeIndex(op)] |= item.flag;
                if (op == item.ranges[r].last) {
                    break;
                }
            }
        }
    }
    return table;
}

// Counts the assignments of the format ranges; each defined opcode exactly once.
constexpr bool FormatRangesAssignEachOpcodeOnce()
{
    // Marks slots as they are named. The result is false for a repeated or undefined opcode; a
    // defined opcode that no range names is caught by EveryOpcodeHasFormat instead.
    std::array<uint8_t, NUM_OPCODES + 1> seen {};
    for (const auto& item : FORMAT_RANGES) {
        for (size_t r = 0; r < item.count; ++r) {
            for (uint16_t op = item.ranges[r].first;; op = NextOpcode(op)) {
                size_t index = OpcodeIndex(op);
                if (index == NUM_OPCODES || seen[index] != 0) {
                    return false;
                }
                seen[index] = 1;
                if (op == item.ranges[r].last) {
                    break;
                }
            }
        }
    }
    return true;
}
// BuildFormatTable simply overwrites, so without this check the later of two entries for an opcode
// would win silently.
static_assert(FormatRangesAssignEachOpcodeOnce(), "an opcode is listed twice or is undefined");

constexpr auto OPCODE_FORMATS = BuildFormatTable();
constexpr auto OPCODE_FLAGS = BuildFlagTable();

// Looks at the finished table: NO_FORMAT in a defined slot means a gap in the ranges. The last
// slot is tested the other way round, since it has to stay NO_FORMAT for HasFormat to reject
// undefined opcodes.
constexpr bool EveryOpcodeHasFormat()
{
    for (size_t i = 0; i < NUM_OPCODES; ++i) {
        if (OPCODE_FORMATS[i] == NO_FORMAT) {
            return false;
        }
    }
    return OPCODE_FORMATS[NUM_OPCODES] == NO_FORMAT;
}
static_assert(EveryOpcodeHasFormat(), "every defined opcode needs a format");

// Per-opcode facts that a walk over code needs, in one entry.
struct OpcodeInfo {
    uint8_t size;
    uint8_t format;
    uint8_t num_regs;
    uint32_t flags;
};

// Has no slot for undefined opcodes, unlike the two tables it is built from, so an index must be
// below NUM_OPCODES. Indexing FORMATS relies on each slot holding a real format, which the
// assertion above makes sure of.
constexpr std::array<OpcodeInfo, NUM_OPCODES> BuildOpcodeInfo()
{
    std::array<OpcodeInfo, NUM_OPCODES> table {};
    for (size_t i = 0; i < NUM_OPCODES; ++i) {
        const FormatInfo& format = FORMATS[OPCODE_FORMATS[i]];
        table[i] = OpcodeInfo {format.size, OPCODE_FORMATS[i], format.num_regs, OPCODE_FLAGS[i]};
    }
    return table;
}

constexpr auto OPCODE_INFO = BuildOpcodeInfo();

// BAD_OPCODE means that more bytes would not help; TRUNCATED means that the bytes so far begin an
// instruction that end cuts off.
enum class Fit : uint8_t { OK, BAD_OPCODE, TRUNCATED };

// Finds the opcode at pos without reading at or past end: its dense index,
// or BAD_OPCODE for an undefined first byte or prefixed opcode, TRUNCATED
// for a prefix as the last byte. The operands are not looked at.
inline Fit FindOpcode(const uint8_t* pos, const uint8_t* end, size_t* index)
{
    // Read before end is looked at, so the caller must make sure that pos < end. index is written
    // on OK alone.
    uint8_t primary = pos[0];
    if (primary < NUM_PRIMARY) {
        *index = primary;
        return Fit::OK;
    }
    // Catches 0xDC to 0xFA and 0xFF. It comes before the length test, so 0xFF as the last byte
    // gives BAD_OPCODE, while 0xFC there gives TRUNCATED.
    if (primary < FIRST_PREFIX || primary >= FIRST_PREFIX + PREFIX_COUNTS.size()) {
        return Fit::BAD_OPCODE;
    }
    if (end - pos < 2) {
        return Fit::TRUNCATED;
    }
    size_t prefix = primary - FIRST_PREFIX;
    uint8_t second = pos[1];
    if (second >= PREFIX_COUNTS[prefix]) {
        return Fit::BAD_OPCODE;
    }
    *index = PREFIX_BASES[prefix] + second;
    return Fit::OK;
}

// Finds the instruction at pos within [pos, end) without reading past end:
// FindOpcode, and TRUNCATED for an instruction that does not end by end.
inline Fit LookUp(const uint8_t* pos, const uint8_t* end, const OpcodeInfo** info, uint16_t* opcode)
{
    size_t index = 0;
    Fit fit = FindOpcode(pos, end, &index);
    // On this path info and opcode are left untouched, so the caller must not use them.
    if (fit != Fit::OK) {
        return fit;
    }
    *opcode = index < NUM_PRIMARY ? pos[0] : static_cast<uint16_t>(pos[0] | (pos[1] << 8U));
    *info = &OPCODE_INFO[index];
    // Both outputs are set by now, even if the answer is TRUNCATED. With 3 bytes left, opcode 0x62
    // has size 5 and is cut off, yet info and opcode describe it.
    return static_cast<size_t>(end - pos) < (*info)->size ? Fit::TRUNCATED : Fit::OK;
}

// Reads a register operand of at most 16 bits.
inline uint16_t ReadRegister(const uint8_t* pc, Operand operand)
{
    // Neither bounds nor width are checked: the instruction must have passed LookUp, and operand
    // must come from the regs of its own format. Those have widths 4, 8 and 16, so the default
    // branch is the 16-bit case, low byte first.
    const uint8_t* p = pc + operand.offset / 8;
    switch (operand.width) {
        case 4:
            // A half-byte operand starts at bit 0 or bit 4 of its byte. With byte 1 equal to 0xA3,
            // {8, 4} gives 3 and {12, 4} gives 0xA.
            return (operand.offset % 8) == 0 ? (p[0] & 0x0FU) : (p[0] >> 4U);
        case 8:
            return p[0];
        default:
            return static_cast<uint16_t>(p[0] | (p[1] << 8U));
    }
}

}  // namespace bytecode_tables

enum class BytecodeInstMode { FAST };

// A view of one instruction that holds just its address and decodes anew on each call. The memory
// is not owned and must outlive the view. The operand getters end in Unreachable for an undefined
// opcode, so rule that out first, for example with HasFormat.
template <BytecodeInstMode MODE = BytecodeInstMode::FAST>
class BytecodeInst {
public:
    using Opcode = uint16_t;
    using Format = uint8_t;

    // The numbers must equal the flag values in FLAG_RANGES, because HasFlag tests them directly
    // against the table built from those.
    enum Flags : uint32_t {
        METHOD_ID_OPERAND = 0x2,
        STRING_ID_OPERAND = 0x4,
        LITERAL_ID_OPERAND = 0x8,
        ONE_IC_SLOT = 0x40000,
        TWO_IC_SLOTS = 0x80000,
    };

    // REQUIRES: the whole instruction lies in readable memory.
    explicit BytecodeInst(const uint8_t* pc) : pc_(pc) {}

    const uint8_t* GetAddress() const { return pc_; }
    uint8_t GetPrimaryOpcode() const { return pc_[0]; }
    // Also true for 0xFF, which has no opcodes behind it: GetOpcode then takes in a second byte,
    // and HasFormat answers false for the result.
    static bool IsPrefix(uint8_t byte) { return byte >= bytecode_tables::FIRST_PREFIX; }

    Opcode GetOpcode() const
    {
        // The second byte is read after a prefix only, so a one-byte instruction at the end of the
        // memory is not overrun. Bytes FC 12 give 0x12FC, the form that P and OpcodeIndex use.
        uint8_t primary = pc_[0];
        return IsPrefix(primary) ? static_cast<Opcode>(primary | (pc_[1] << 8U)) : primary;
    }

    // Whether the opcode is one of the defined ones (and so has a format).
    static bool HasFormat(Opcode opcode)
    {
        return bytecode_tables::OPCODE_FORMATS[bytecode_tables::OpcodeIndex(opcode)] != bytecode_tables::NO_FORMAT;
    }
    // REQUIRES: HasFormat(opcode); otherwise an internal error.
    static Format GetFormat(Opcode opcode)
    {
        Format format = bytecode_tables::OPCODE_FORMATS[bytecode_tables::OpcodeIndex(opcode)];
        if (format == bytecode_tables::NO_FORMAT) {
            Unreachable();
        }
        return format;
    }
    // REQUIRES: format < 64; otherwise an internal error.
    static size_t Size(Format format) { return Info(format).size; }

    // This and the next two accept any format number, NO_FORMAT included, and answer false instead
    // of failing. The format bound must be tested first, as it guards the FORMATS access. Indexes
    // count from 0 within one operand kind.
    static bool HasVReg(Format format, size_t index)
    {
        return format < bytecode_tables::NUM_FORMATS && index < bytecode_tables::FORMATS[format].num_regs;
    }
    static bool HasImm(Format format, size_t index)
    {
        return format < bytecode_tables::NUM_FORMATS && index < bytecode_tables::FORMATS[format].num_imms;
    }
    static bool HasId(Format format, size_t index)
    {
        return format < bytecode_tables::NUM_FORMATS && index < bytecode_tables::FORMATS[format].num_ids;
    }

    bool HasFlag(Flags flag) const
    {
        // An undefined opcode lands on the last slot, which holds 0, so the answer is false
        // without an error. Comparing with flag rather than with 0 means that a mask of several
        // bits needs all of them set.
        return (bytecode_tables::OPCODE_FLAGS[bytecode_tables::OpcodeIndex(GetOpcode())] & flag) == flag;
    }

    // The id operand index; 0xFFFFFFFF when the format has none.
    uint32_t GetId(size_t index) const
    {
        const auto& info = Info(GetFormat(GetOpcode()));
        // A 32-bit id with all bits set would return this same value; HasId tells a missing
        // operand from a present one.
        if (index >= info.num_ids) {
            return 0xFFFFFFFFU;
        }
        return static_cast<uint32_t>(Read64(info.ids[index].offset, info.ids[index].width));
    }
    // The immediate operand index, sign-extended; 0 when the format has none.
    int64_t GetImm64(size_t index) const
    {
        const auto& info = Info(GetFormat(GetOpcode()));
        if (index >= info.num_imms) {
            return 0;
        }
        // Sign extension applies to every immediate, so a caller that wants an unsigned value has
        // to cut it back to its width: a 16-bit 0xFFFF arrives as -1.
        return ReadSigned64(info.imms[index].offset, info.imms[index].width);
    }
    // The register operand index; 0 when the format has none.
    uint16_t GetVReg(size_t index) const
    {
        const auto& info = Info(GetFormat(GetOpcode()));
        if (index >= info.num_regs) {
            return 0;
        }
        return static_cast<uint16_t>(Read64(info.regs[index].offset, info.regs[index].width));
    }

    // The width bits at bit offset, zero-extended.
    uint64_t Read64(size_t offset, size_t width) const
    {
        // Gathers the bytes that the field touches, lowest first, then shifts off the bits before
        // it and masks those after it. For offset 12 and width 4, first and last are both 1, and a
        // byte of 0xA3 becomes 0xA. width must be at least 1 and the field may touch at most 8
        // bytes, or the shift in the loop would reach 64.
        size_t first = offset / 8;
        size_t last = (offset + width - 1) / 8;
        uint64_t value = 0;
        for (size_t i = first; i <= last; ++i) {
            value |= static_cast<uint64_t>(pc_[i]) << (8 * (i - first));
        }
        value >>= offset % 8;
        // Shifting a 64-bit value by 64 is undefined in C++, so the full width skips the mask.
        return width >= 64 ? value : value & ((uint64_t {1} << width) - 1);
    }
    // The same, sign-extended from bit width - 1.
    int64_t ReadSigned64(size_t offset, size_t width) const
    {
        uint64_t value = Read64(offset, width);
        // The field's top bit is its sign. An 8-bit 0xFE has bit 7 set, so bits 8 to 63 are filled
        // and the result is -2, while 0x7E stays 126. Width 64 has nothing left to fill.
        if (width < 64 && (value & (uint64_t {1} << (width - 1))) != 0) {
            value |= ~uint64_t {0} << width;
        }
        return static_cast<int64_t>(value);
    }

private:
    static const bytecode_tables::FormatInfo& Info(Format format)
    {
        // Stops a bad number, such as NO_FORMAT, before it indexes past the last row.
        if (format >= bytecode_tables::NUM_FORMATS) {
            Unreachable();
        }
        return bytecode_tables::FORMATS[format];
    }

    const uint8_t* pc_;
};

}  // namespace qolma

#endif  // QOLMA_BYTECODE_INSTRUCTION_H
