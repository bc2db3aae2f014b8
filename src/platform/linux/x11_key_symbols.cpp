/*
 * Maps a 16-bit virtual key code to an X keysym by a linear search of a fixed constexpr table on
 * each call; a code with no row, such as 10, gives 0.
 */
#include "platform/linux/x11_key_symbols.h"

#include <algorithm>
#include <array>

namespace pilo {

namespace {

// One table row: the virtual key code looked up and the keysym returned for it. The rows are in no
// order of key code, so a lookup cannot use a binary search.
struct SymbolRow {
    std::uint16_t keyCode;
    std::uint32_t keySymbol;
};

// Latin-1 keysyms equal their lower-case character; the others are the X11 values (XK_Return, ...).
constexpr std::array kSymbols = {
    SymbolRow{0, 'a'},      SymbolRow{1, 's'},      SymbolRow{2, 'd'},      SymbolRow{3, 'f'},
    SymbolRow{4, 'h'},      SymbolRow{5, 'g'},      SymbolRow{6, 'z'},      SymbolRow{7, 'x'},
    SymbolRow{8, 'c'},      SymbolRow{9, 'v'},      SymbolRow{11, 'b'},     SymbolRow{12, 'q'},
    SymbolRow{13, 'w'},     SymbolRow{14, 'e'},     SymbolRow{15, 'r'},     SymbolRow{16, 'y'},
    SymbolRow{17, 't'},     SymbolRow{31, 'o'},     SymbolRow{32, 'u'},     SymbolRow{34, 'i'},
    SymbolRow{35, 'p'},     SymbolRow{37, 'l'},     SymbolRow{38, 'j'},     SymbolRow{40, 'k'},
    SymbolRow{45, 'n'},     SymbolRow{46, 'm'},     SymbolRow{18, '1'},     SymbolRow{19, '2'},
    SymbolRow{20, '3'},     SymbolRow{21, '4'},     SymbolRow{23, '5'},     SymbolRow{22, '6'},
    SymbolRow{26, '7'},     SymbolRow{28, '8'},     SymbolRow{25, '9'},     SymbolRow{29, '0'},
    SymbolRow{24, '='},     SymbolRow{27, '-'},     SymbolRow{30, ']'},     SymbolRow{33, '['},
    SymbolRow{39, '\''},    SymbolRow{41, ';'},     SymbolRow{42, '\\'},    SymbolRow{43, ','},
    SymbolRow{44, '/'},     SymbolRow{47, '.'},     SymbolRow{50, '`'},     SymbolRow{49, ' '},
    SymbolRow{36, 0xff0d},  SymbolRow{76, 0xff8d},  SymbolRow{48, 0xff09},  SymbolRow{51, 0xff08},
    SymbolRow{53, 0xff1b},  SymbolRow{117, 0xffff}, SymbolRow{114, 0xff63}, SymbolRow{115, 0xff50},
    SymbolRow{119, 0xff57}, SymbolRow{116, 0xff55}, SymbolRow{121, 0xff56}, SymbolRow{123, 0xff51},
    SymbolRow{126, 0xff52}, SymbolRow{124, 0xff53}, SymbolRow{125, 0xff54}, SymbolRow{122, 0xffbe},
    SymbolRow{120, 0xffbf}, SymbolRow{99, 0xffc0},  SymbolRow{118, 0xffc1}, SymbolRow{96, 0xffc2},
    SymbolRow{97, 0xffc3},  SymbolRow{98, 0xffc4},  SymbolRow{100, 0xffc5}, SymbolRow{101, 0xffc6},
    SymbolRow{109, 0xffc7}, SymbolRow{103, 0xffc8}, SymbolRow{111, 0xffc9}, SymbolRow{82, 0xffb0},
    SymbolRow{83, 0xffb1},  SymbolRow{84, 0xffb2},  SymbolRow{85, 0xffb3},  SymbolRow{86, 0xffb4},
    SymbolRow{87, 0xffb5},  SymbolRow{88, 0xffb6},  SymbolRow{89, 0xffb7},  SymbolRow{91, 0xffb8},
    SymbolRow{92, 0xffb9},  SymbolRow{65, 0xffae},  SymbolRow{67, 0xffaa},  SymbolRow{69, 0xffab},
    SymbolRow{71, 0xff0b},  SymbolRow{75, 0xffaf},  SymbolRow{78, 0xffad},  SymbolRow{81, 0xffbd},
};

}  // namespace

// Returns the keysym of the first row whose code matches: 0 gives 'a' and 49 gives ' '. Because
// find_if stops at the first match, a code listed twice would always get its earlier row.
std::uint32_t x11KeySymbol(std::uint16_t virtualKeyCode) {
    const auto row =
        std::find_if(kSymbols.begin(), kSymbols.end(),
                     [virtualKeyCode](const SymbolRow& r) { return r.keyCode == virtualKeyCode; });
    // Every keysym in the table is nonzero, so 0 stays free to mean that the key has none.
    return row == kSymbols.end() ? 0 : row->keySymbol;
}

}  // namespace pilo
