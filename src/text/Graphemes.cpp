/*
 * Finds where user-perceived characters begin and end in UTF-16 text, so that a position can be
 * kept from falling inside one. Each code point is given a kind, and the kinds of two neighbours
 * mostly decide whether a cluster goes on. The forward walk carries the little state that a pair
 * cannot show, and so has to start on a real boundary. The window search meets that need by
 * stepping back to a place where two neighbours alone prove a start, then walking forward again;
 * it answers none when the window is too narrow to tell.
 */
#include "text/Text.h"

#include <algorithm>
#include <array>
#include <cstdint>

// Grapheme clusters by the extended rules of Unicode text segmentation (UAX #29), Unicode 14, Qt's
// version. Qt 6.4's own boundaries follow the syllables of Indic, Thai, Khmer, Tibetan and Myanmar text
// over the whole script run, so an emoji or a surrogate pair right after such a word is cut.

namespace pinwick::text {

namespace {

// What a code point does at a cluster's edge. Each code point has exactly one kind here, although
// the break property and the pictographic property are separate in Unicode; the table can merge
// them because no range in it needs both.
enum class G : std::uint8_t {
    Other,
    CR,
    LF,
    Control,
    Extend,
    // Joins whatever stands before it, unless that is a control or a line end, but holds on to the
    // next code point only when that is a pictograph and an emoji came before the joiner.
    ZWJ,
    // Two in a row make one flag, so whether a third joins depends on a count and not on its
    // neighbour alone.
    RegionalIndicator,
    // The one kind that pulls in what follows it: no boundary comes after it unless a control, a
    // line end or the end of the text does.
    Prepend,
    SpacingMark,
    L,
    V,
    T,
    // A whole syllable without a final consonant, which can still take a vowel or a final one; LVT
    // already has its final and takes only more finals.
    LV,
    LVT,
    ExtendedPictographic,
};

// A run of code points of one kind, with both ends included; a single code point has the same
// value twice. The lookup needs the entries in ascending order and without overlap, so a new one
// has to go in its place and not at the end.
struct Range {
    char32_t first;
    char32_t last;
    G kind;
};

// Grapheme_Cluster_Break and Extended_Pictographic of every code point that is not Other, but for the
// Hangul syllables (worked out below): made from the Unicode character database.
constexpr Range ranges[] = {
    {0x0000, 0x0009, G::Control},
    {0x000A, 0x000A, G::LF},
    {0x000B, 0x000C, G::Control},
    {0x000D, 0x000D, G::CR},
    {0x000E, 0x001F, G::Control},
    {0x007F, 0x009F, G::Control},
    {0x00A9, 0x00A9, G::ExtendedPictographic},
    {0x00AD, 0x00AD, G::Control},
    {0x00AE, 0x00AE, G::ExtendedPictographic},
    {0x0300, 0x036F, G::Extend},
    {0x0483, 0x0489, G::Extend},
    {0x0591, 0x05BD, G::Extend},
    {0x05BF, 0x05BF, G::Extend},
    {0x05C1, 0x05C2, G::Extend},
    {0x05C4, 0x05C5, G::Extend},
    {0x05C7, 0x05C7, G::Extend},
    {0x0600, 0x0605, G::Prepend},
    {0x0610, 0x061A, G::Extend},
    {0x061C, 0x061C, G::Control},
    {0x064B, 0x065F, G::Extend},
    {0x0670, 0x0670, G::Extend},
    {0x06D6, 0x06DC, G::Extend},
    {0x06DD, 0x06DD, G::Prepend},
    {0x06DF, 0x06E4, G::Extend},
    {0x06E7, 0x06E8, G::Extend},
    {0x06EA, 0x06ED, G::Extend},
    {0x070F, 0x070F, G::Prepend},
    {0x0711, 0x0711, G::Extend},
    {0x0730, 0x074A, G::Extend},
    {0x07A6, 0x07B0, G::Extend},
    {0x07EB, 0x07F3, G::Extend},
    {0x07FD, 0x07FD, G::Extend},
    {0x0816, 0x0819, G::Extend},
    {0x081B, 0x0823, G::Extend},
    {0x0825, 0x0827, G::Extend},
    {0x0829, 0x082D, G::Extend},
    {0x0859, 0x085B, G::Extend},
    {0x0890, 0x0891, G::Prepend},
    {0x0898, 0x089F, G::Extend},
    {0x08CA, 0x08E1, G::Extend},
    {0x08E2, 0x08E2, G::Prepend},
    {0x08E3, 0x0902, G::Extend},
    {0x0903, 0x0903, G::SpacingMark},
    {0x093A, 0x093A, G::Extend},
    {0x093B, 0x093B, G::SpacingMark},
    {0x093C, 0x093C, G::Extend},
    {0x093E, 0x0940, G::SpacingMark},
    {0x0941, 0x0948, G::Extend},
    {0x0949, 0x094C, G::SpacingMark},
    {0x094D, 0x094D, G::Extend},
    {0x094E, 0x094F, G::SpacingMark},
    {0x0951, 0x0957, G::Extend},
    {0x0962, 0x0963, G::Extend},
    {0x0981, 0x0981, G::Extend},
    {0x0982, 0x0983, G::SpacingMark},
    {0x09BC, 0x09BC, G::Extend},
    {0x09BE, 0x09BE, G::Extend},
    {0x09BF, 0x09C0, G::SpacingMark},
    {0x09C1, 0x09C4, G::Extend},
    {0x09C7, 0x09C8, G::SpacingMark},
    {0x09CB, 0x09CC, G::SpacingMark},
    {0x09CD, 0x09CD, G::Extend},
    {0x09D7, 0x09D7, G::Extend},
    {0x09E2, 0x09E3, G::Extend},
    {0x09FE, 0x09FE, G::Extend},
    {0x0A01, 0x0A02, G::Extend},
    {0x0A03, 0x0A03, G::SpacingMark},
    {0x0A3C, 0x0A3C, G::Extend},
    {0x0A3E, 0x0A40, G::SpacingMark},
    {0x0A41, 0x0A42, G::Extend},
    {0x0A47, 0x0A48, G::Extend},
    {0x0A4B, 0x0A4D, G::Extend},
    {0x0A51, 0x0A51, G::Extend},
    {0x0A70, 0x0A71, G::Extend},
    {0x0A75, 0x0A75, G::Extend},
    {0x0A81, 0x0A82, G::Extend},
    {0x0A83, 0x0A83, G::SpacingMark},
    {0x0ABC, 0x0ABC, G::Extend},
    {0x0ABE, 0x0AC0, G::SpacingMark},
    {0x0AC1, 0x0AC5, G::Extend},
    {0x0AC7, 0x0AC8, G::Extend},
    {0x0AC9, 0x0AC9, G::SpacingMark},
    {0x0ACB, 0x0ACC, G::SpacingMark},
    {0x0ACD, 0x0ACD, G::Extend},
    {0x0AE2, 0x0AE3, G::Extend},
    {0x0AFA, 0x0AFF, G::Extend},
    {0x0B01, 0x0B01, G::Extend},
    {0x0B02, 0x0B03, G::SpacingMark},
    {0x0B3C, 0x0B3C, G::Extend},
    {0x0B3E, 0x0B3F, G::Extend},
    {0x0B40, 0x0B40, G::SpacingMark},
    {0x0B41, 0x0B44, G::Extend},
    {0x0B47, 0x0B48, G::SpacingMark},
    {0x0B4B, 0x0B4C, G::SpacingMark},
    {0x0B4D, 0x0B4D, G::Extend},
    {0x0B55, 0x0B57, G::Extend},
    {0x0B62, 0x0B63, G::Extend},
    {0x0B82, 0x0B82, G::Extend},
    {0x0BBE, 0x0BBE, G::Extend},
    {0x0BBF, 0x0BBF, G::SpacingMark},
    {0x0BC0, 0x0BC0, G::Extend},
    {0x0BC1, 0x0BC2, G::SpacingMark},
    {0x0BC6, 0x0BC8, G::SpacingMark},
    {0x0BCA, 0x0BCC, G::SpacingMark},
    {0x0BCD, 0x0BCD, G::Extend},
    {0x0BD7, 0x0BD7, G::Extend},
    {0x0C00, 0x0C00, G::Extend},
    {0x0C01, 0x0C03, G::SpacingMark},
    {0x0C04, 0x0C04, G::Extend},
    {0x0C3C, 0x0C3C, G::Extend},
    {0x0C3E, 0x0C40, G::Extend},
    {0x0C41, 0x0C44, G::SpacingMark},
    {0x0C46, 0x0C48, G::Extend},
    {0x0C4A, 0x0C4D, G::Extend},
    {0x0C55, 0x0C56, G::Extend},
    {0x0C62, 0x0C63, G::Extend},
    {0x0C81, 0x0C81, G::Extend},
    {0x0C82, 0x0C83, G::SpacingMark},
    {0x0CBC, 0x0CBC, G::Extend},
    {0x0CBE, 0x0CBE, G::SpacingMark},
    {0x0CBF, 0x0CBF, G::Extend},
    {0x0CC0, 0x0CC1, G::SpacingMark},
    {0x0CC2, 0x0CC2, G::Extend},
    {0x0CC3, 0x0CC4, G::SpacingMark},
    {0x0CC6, 0x0CC6, G::Extend},
    {0x0CC7, 0x0CC8, G::SpacingMark},
    {0x0CCA, 0x0CCB, G::SpacingMark},
    {0x0CCC, 0x0CCD, G::Extend},
    {0x0CD5, 0x0CD6, G::Extend},
    {0x0CE2, 0x0CE3, G::Extend},
    {0x0D00, 0x0D01, G::Extend},
    {0x0D02, 0x0D03, G::SpacingMark},
    {0x0D3B, 0x0D3C, G::Extend},
    {0x0D3E, 0x0D3E, G::Extend},
    {0x0D3F, 0x0D40, G::SpacingMark},
    {0x0D41, 0x0D44, G::Extend},
    {0x0D46, 0x0D48, G::SpacingMark},
    {0x0D4A, 0x0D4C, G::SpacingMark},
    {0x0D4D, 0x0D4D, G::Extend},
    {0x0D4E, 0x0D4E, G::Prepend},
    {0x0D57, 0x0D57, G::Extend},
    {0x0D62, 0x0D63, G::Extend},
    {0x0D81, 0x0D81, G::Extend},
    {0x0D82, 0x0D83, G::SpacingMark},
    {0x0DCA, 0x0DCA, G::Extend},
    {0x0DCF, 0x0DCF, G::Extend},
    {0x0DD0, 0x0DD1, G::SpacingMark},
    {0x0DD2, 0x0DD4, G::Extend},
    {0x0DD6, 0x0DD6, G::Extend},
    {0x0DD8, 0x0DDE, G::SpacingMark},
    {0x0DDF, 0x0DDF, G::Extend},
    {0x0DF2, 0x0DF3, G::SpacingMark},
    {0x0E31, 0x0E31, G::Extend},
    {0x0E33, 0x0E33, G::SpacingMark},
    {0x0E34, 0x0E3A, G::Extend},
    {0x0E47, 0x0E4E, G::Extend},
    {0x0EB1, 0x0EB1, G::Extend},
    {0x0EB3, 0x0EB3, G::SpacingMark},
    {0x0EB4, 0x0EBC, G::Extend},
    {0x0EC8, 0x0ECD, G::Extend},
    {0x0F18, 0x0F19, G::Extend},
    {0x0F35, 0x0F35, G::Extend},
    {0x0F37, 0x0F37, G::Extend},
    {0x0F39, 0x0F39, G::Extend},
    {0x0F3E, 0x0F3F, G::SpacingMark},
    {0x0F71, 0x0F7E, G::Extend},
    {0x0F7F, 0x0F7F, G::SpacingMark},
    {0x0F80, 0x0F84, G::Extend},
    {0x0F86, 0x0F87, G::Extend},
    {0x0F8D, 0x0F97, G::Extend},
    {0x0F99, 0x0FBC, G::Extend},
    {0x0FC6, 0x0FC6, G::Extend},
    {0x102D, 0x1030, G::Extend},
    {0x1031, 0x1031, G::SpacingMark},
    {0x1032, 0x1037, G::Extend},
    {0x1039, 0x103A, G::Extend},
    {0x103B, 0x103C, G::SpacingMark},
    {0x103D, 0x103E, G::Extend},
    {0x1056, 0x1057, G::SpacingMark},
    {0x1058, 0x1059, G::Extend},
    {0x105E, 0x1060, G::Extend},
    {0x1071, 0x1074, G::Extend},
    {0x1082, 0x1082, G::Extend},
    {0x1084, 0x1084, G::SpacingMark},
    {0x1085, 0x1086, G::Extend},
    {0x108D, 0x108D, G::Extend},
    {0x109D, 0x109D, G::Extend},
    {0x1100, 0x115F, G::L},
    {0x1160, 0x11A7, G::V},
    {0x11A8, 0x11FF, G::T},
    {0x135D, 0x135F, G::Extend},
    {0x1712, 0x1714, G::Extend},
    {0x1715, 0x1715, G::SpacingMark},
    {0x1732, 0x1733, G::Extend},
    {0x1734, 0x1734, G::SpacingMark},
    {0x1752, 0x1753, G::Extend},
    {0x1772, 0x1773, G::Extend},
    {0x17B4, 0x17B5, G::Extend},
    {0x17B6, 0x17B6, G::SpacingMark},
    {0x17B7, 0x17BD, G::Extend},
    {0x17BE, 0x17C5, G::SpacingMark},
    {0x17C6, 0x17C6, G::Extend},
    {0x17C7, 0x17C8, G::SpacingMark},
    {0x17C9, 0x17D3, G::Extend},
    {0x17DD, 0x17DD, G::Extend},
    {0x180B, 0x180D, G::Extend},
    {0x180E, 0x180E, G::Control},
    {0x180F, 0x180F, G::Extend},
    {0x1885, 0x1886, G::Extend},
    {0x18A9, 0x18A9, G::Extend},
    {0x1920, 0x1922, G::Extend},
    {0x1923, 0x1926, G::SpacingMark},
    {0x1927, 0x1928, G::Extend},
    {0x1929, 0x192B, G::SpacingMark},
    {0x1930, 0x1931, G::SpacingMark},
    {0x1932, 0x1932, G::Extend},
    {0x1933, 0x1938, G::SpacingMark},
    {0x1939, 0x193B, G::Extend},
    {0x1A17, 0x1A18, G::Extend},
    {0x1A19, 0x1A1A, G::SpacingMark},
    {0x1A1B, 0x1A1B, G::Extend},
    {0x1A55, 0x1A55, G::SpacingMark},
    {0x1A56, 0x1A56, G::Extend},
    {0x1A57, 0x1A57, G::SpacingMark},
    {0x1A58, 0x1A5E, G::Extend},
    {0x1A60, 0x1A60, G::Extend},
    {0x1A62, 0x1A62, G::Extend},
    {0x1A65, 0x1A6C, G::Extend},
    {0x1A6D, 0x1A72, G::SpacingMark},
    {0x1A73, 0x1A7C, G::Extend},
    {0x1A7F, 0x1A7F, G::Extend},
    {0x1AB0, 0x1ACE, G::Extend},
    {0x1B00, 0x1B03, G::Extend},
    {0x1B04, 0x1B04, G::SpacingMark},
    {0x1B34, 0x1B3A, G::Extend},
    {0x1B3B, 0x1B3B, G::SpacingMark},
    {0x1B3C, 0x1B3C, G::Extend},
    {0x1B3D, 0x1B41, G::SpacingMark},
    {0x1B42, 0x1B42, G::Extend},
    {0x1B43, 0x1B44, G::SpacingMark},
    {0x1B6B, 0x1B73, G::Extend},
    {0x1B80, 0x1B81, G::Extend},
    {0x1B82, 0x1B82, G::SpacingMark},
    {0x1BA1, 0x1BA1, G::SpacingMark},
    {0x1BA2, 0x1BA5, G::Extend},
    {0x1BA6, 0x1BA7, G::SpacingMark},
    {0x1BA8, 0x1BA9, G::Extend},
    {0x1BAA, 0x1BAA, G::SpacingMark},
    {0x1BAB, 0x1BAD, G::Extend},
    {0x1BE6, 0x1BE6, G::Extend},
    {0x1BE7, 0x1BE7, G::SpacingMark},
    {0x1BE8, 0x1BE9, G::Extend},
    {0x1BEA, 0x1BEC, G::SpacingMark},
    {0x1BED, 0x1BED, G::Extend},
    {0x1BEE, 0x1BEE, G::SpacingMark},
    {0x1BEF, 0x1BF1, G::Extend},
    {0x1BF2, 0x1BF3, G::SpacingMark},
    {0x1C24, 0x1C2B, G::SpacingMark},
    {0x1C2C, 0x1C33, G::Extend},
    {0x1C34, 0x1C35, G::SpacingMark},
    {0x1C36, 0x1C37, G::Extend},
    {0x1CD0, 0x1CD2, G::Extend},
    {0x1CD4, 0x1CE0, G::Extend},
    {0x1CE1, 0x1CE1, G::SpacingMark},
    {0x1CE2, 0x1CE8, G::Extend},
    {0x1CED, 0x1CED, G::Extend},
    {0x1CF4, 0x1CF4, G::Extend},
    {0x1CF7, 0x1CF7, G::SpacingMark},
    {0x1CF8, 0x1CF9, G::Extend},
    {0x1DC0, 0x1DFF, G::Extend},
    {0x200B, 0x200B, G::Control},
    {0x200C, 0x200C, G::Extend},
    {0x200D, 0x200D, G::ZWJ},
    {0x200E, 0x200F, G::Control},
    {0x2028, 0x202E, G::Control},
    {0x203C, 0x203C, G::ExtendedPictographic},
    {0x2049, 0x2049, G::ExtendedPictographic},
    {0x2060, 0x206F, G::Control},
    {0x20D0, 0x20F0, G::Extend},
    {0x2122, 0x2122, G::ExtendedPictographic},
    {0x2139, 0x2139, G::ExtendedPictographic},
    {0x2194, 0x2199, G::ExtendedPictographic},
    {0x21A9, 0x21AA, G::ExtendedPictographic},
    {0x231A, 0x231B, G::ExtendedPictographic},
    {0x2328, 0x2328, G::ExtendedPictographic},
    {0x2388, 0x2388, G::ExtendedPictographic},
    {0x23CF, 0x23CF, G::ExtendedPictographic},
    {0x23E9, 0x23F3, G::ExtendedPictographic},
    {0x23F8, 0x23FA, G::ExtendedPictographic},
    {0x24C2, 0x24C2, G::ExtendedPictographic},
    {0x25AA, 0x25AB, G::ExtendedPictographic},
    {0x25B6, 0x25B6, G::ExtendedPictographic},
    {0x25C0, 0x25C0, G::ExtendedPictographic},
    {0x25FB, 0x25FE, G::ExtendedPictographic},
    {0x2600, 0x2605, G::ExtendedPictographic},
    {0x2607, 0x2612, G::ExtendedPictographic},
    {0x2614, 0x2685, G::ExtendedPictographic},
    {0x2690, 0x2705, G::ExtendedPictographic},
    {0x2708, 0x2712, G::ExtendedPictographic},
    {0x2714, 0x2714, G::ExtendedPictographic},
    {0x2716, 0x2716, G::ExtendedPictographic},
    {0x271D, 0x271D, G::ExtendedPictographic},
    {0x2721, 0x2721, G::ExtendedPictographic},
    {0x2728, 0x2728, G::ExtendedPictographic},
    {0x2733, 0x2734, G::ExtendedPictographic},
    {0x2744, 0x2744, G::ExtendedPictographic},
    {0x2747, 0x2747, G::ExtendedPictographic},
    {0x274C, 0x274C, G::ExtendedPictographic},
    {0x274E, 0x274E, G::ExtendedPictographic},
    {0x2753, 0x2755, G::ExtendedPictographic},
    {0x2757, 0x2757, G::ExtendedPictographic},
    {0x2763, 0x2767, G::ExtendedPictographic},
    {0x2795, 0x2797, G::ExtendedPictographic},
    {0x27A1, 0x27A1, G::ExtendedPictographic},
    {0x27B0, 0x27B0, G::ExtendedPictographic},
    {0x27BF, 0x27BF, G::ExtendedPictographic},
    {0x2934, 0x2935, G::ExtendedPictographic},
    {0x2B05, 0x2B07, G::ExtendedPictographic},
    {0x2B1B, 0x2B1C, G::ExtendedPictographic},
    {0x2B50, 0x2B50, G::ExtendedPictographic},
    {0x2B55, 0x2B55, G::ExtendedPictographic},
    {0x2CEF, 0x2CF1, G::Extend},
    {0x2D7F, 0x2D7F, G::Extend},
    {0x2DE0, 0x2DFF, G::Extend},
    {0x302A, 0x302F, G::Extend},
    {0x3030, 0x3030, G::ExtendedPictographic},
    {0x303D, 0x303D, G::ExtendedPictographic},
    {0x3099, 0x309A, G::Extend},
    {0x3297, 0x3297, G::ExtendedPictographic},
    {0x3299, 0x3299, G::ExtendedPictographic},
    {0xA66F, 0xA672, G::Extend},
    {0xA674, 0xA67D, G::Extend},
    {0xA69E, 0xA69F, G::Extend},
    {0xA6F0, 0xA6F1, G::Extend},
    {0xA802, 0xA802, G::Extend},
    {0xA806, 0xA806, G::Extend},
    {0xA80B, 0xA80B, G::Extend},
    {0xA823, 0xA824, G::SpacingMark},
    {0xA825, 0xA826, G::Extend},
    {0xA827, 0xA827, G::SpacingMark},
    {0xA82C, 0xA82C, G::Extend},
    {0xA880, 0xA881, G::SpacingMark},
    {0xA8B4, 0xA8C3, G::SpacingMark},
    {0xA8C4, 0xA8C5, G::Extend},
    {0xA8E0, 0xA8F1, G::Extend},
    {0xA8FF, 0xA8FF, G::Extend},
    {0xA926, 0xA92D, G::Extend},
    {0xA947, 0xA951, G::Extend},
    {0xA952, 0xA953, G::SpacingMark},
    {0xA960, 0xA97C, G::L},
    {0xA980, 0xA982, G::Extend},
    {0xA983, 0xA983, G::SpacingMark},
    {0xA9B3, 0xA9B3, G::Extend},
    {0xA9B4, 0xA9B5, G::SpacingMark},
    {0xA9B6, 0xA9B9, G::Extend},
    {0xA9BA, 0xA9BB, G::SpacingMark},
    {0xA9BC, 0xA9BD, G::Extend},
    {0xA9BE, 0xA9C0, G::SpacingMark},
    {0xA9E5, 0xA9E5, G::Extend},
    {0xAA29, 0xAA2E, G::Extend},
    {0xAA2F, 0xAA30, G::SpacingMark},
    {0xAA31, 0xAA32, G::Extend},
    {0xAA33, 0xAA34, G::SpacingMark},
    {0xAA35, 0xAA36, G::Extend},
    {0xAA43, 0xAA43, G::Extend},
    {0xAA4C, 0xAA4C, G::Extend},
    {0xAA4D, 0xAA4D, G::SpacingMark},
    {0xAA7C, 0xAA7C, G::Extend},
    {0xAAB0, 0xAAB0, G::Extend},
    {0xAAB2, 0xAAB4, G::Extend},
    {0xAAB7, 0xAAB8, G::Extend},
    {0xAABE, 0xAABF, G::Extend},
    {0xAAC1, 0xAAC1, G::Extend},
    {0xAAEB, 0xAAEB, G::SpacingMark},
    {0xAAEC, 0xAAED, G::Extend},
    {0xAAEE, 0xAAEF, G::SpacingMark},
    {0xAAF5, 0xAAF5, G::SpacingMark},
    {0xAAF6, 0xAAF6, G::Extend},
    {0xABE3, 0xABE4, G::SpacingMark},
    {0xABE5, 0xABE5, G::Extend},
    {0xABE6, 0xABE7, G::SpacingMark},
    {0xABE8, 0xABE8, G::Extend},
    {0xABE9, 0xABEA, G::SpacingMark},
    {0xABEC, 0xABEC, G::SpacingMark},
    {0xABED, 0xABED, G::Extend},
    {0xD7B0, 0xD7C6, G::V},
    {0xD7CB, 0xD7FB, G::T},
    {0xFB1E, 0xFB1E, G::Extend},
    {0xFE00, 0xFE0F, G::Extend},
    {0xFE20, 0xFE2F, G::Extend},
    {0xFEFF, 0xFEFF, G::Control},
    {0xFF9E, 0xFF9F, G::Extend},
    {0xFFF0, 0xFFFB, G::Control},
    {0x101FD, 0x101FD, G::Extend},
    {0x102E0, 0x102E0, G::Extend},
    {0x10376, 0x1037A, G::Extend},
    {0x10A01, 0x10A03, G::Extend},
    {0x10A05, 0x10A06, G::Extend},
    {0x10A0C, 0x10A0F, G::Extend},
    {0x10A38, 0x10A3A, G::Extend},
    {0x10A3F, 0x10A3F, G::Extend},
    {0x10AE5, 0x10AE6, G::Extend},
    {0x10D24, 0x10D27, G::Extend},
    {0x10EAB, 0x10EAC, G::Extend},
    {0x10F46, 0x10F50, G::Extend},
    {0x10F82, 0x10F85, G::Extend},
    {0x11000, 0x11000, G::SpacingMark},
    {0x11001, 0x11001, G::Extend},
    {0x11002, 0x11002, G::SpacingMark},
    {0x11038, 0x11046, G::Extend},
    {0x11070, 0x11070, G::Extend},
    {0x11073, 0x11074, G::Extend},
    {0x1107F, 0x11081, G::Extend},
    {0x11082, 0x11082, G::SpacingMark},
    {0x110B0, 0x110B2, G::SpacingMark},
    {0x110B3, 0x110B6, G::Extend},
    {0x110B7, 0x110B8, G::SpacingMark},
    {0x110B9, 0x110BA, G::Extend},
    {0x110BD, 0x110BD, G::Prepend},
    {0x110C2, 0x110C2, G::Extend},
    {0x110CD, 0x110CD, G::Prepend},
    {0x11100, 0x11102, G::Extend},
    {0x11127, 0x1112B, G::Extend},
    {0x1112C, 0x1112C, G::SpacingMark},
    {0x1112D, 0x11134, G::Extend},
    {0x11145, 0x11146, G::SpacingMark},
    {0x11173, 0x11173, G::Extend},
    {0x11180, 0x11181, G::Extend},
    {0x11182, 0x11182, G::SpacingMark},
    {0x111B3, 0x111B5, G::SpacingMark},
    {0x111B6, 0x111BE, G::Extend},
    {0x111BF, 0x111C0, G::SpacingMark},
    {0x111C2, 0x111C3, G::Prepend},
    {0x111C9, 0x111CC, G::Extend},
    {0x111CE, 0x111CE, G::SpacingMark},
    {0x111CF, 0x111CF, G::Extend},
    {0x1122C, 0x1122E, G::SpacingMark},
    {0x1122F, 0x11231, G::Extend},
    {0x11232, 0x11233, G::SpacingMark},
    {0x11234, 0x11234, G::Extend},
    {0x11235, 0x11235, G::SpacingMark},
    {0x11236, 0x11237, G::Extend},
    {0x1123E, 0x1123E, G::Extend},
    {0x112DF, 0x112DF, G::Extend},
    {0x112E0, 0x112E2, G::SpacingMark},
    {0x112E3, 0x112EA, G::Extend},
    {0x11300, 0x11301, G::Extend},
    {0x11302, 0x11303, G::SpacingMark},
    {0x1133B, 0x1133C, G::Extend},
    {0x1133E, 0x1133E, G::Extend},
    {0x1133F, 0x1133F, G::SpacingMark},
    {0x11340, 0x11340, G::Extend},
    {0x11341, 0x11344, G::SpacingMark},
    {0x11347, 0x11348, G::SpacingMark},
    {0x1134B, 0x1134D, G::SpacingMark},
    {0x11357, 0x11357, G::Extend},
    {0x11362, 0x11363, G::SpacingMark},
    {0x11366, 0x1136C, G::Extend},
    {0x11370, 0x11374, G::Extend},
    {0x11435, 0x11437, G::SpacingMark},
    {0x11438, 0x1143F, G::Extend},
    {0x11440, 0x11441, G::SpacingMark},
    {0x11442, 0x11444, G::Extend},
    {0x11445, 0x11445, G::SpacingMark},
    {0x11446, 0x11446, G::Extend},
    {0x1145E, 0x1145E, G::Extend},
    {0x114B0, 0x114B0, G::Extend},
    {0x114B1, 0x114B2, G::SpacingMark},
    {0x114B3, 0x114B8, G::Extend},
    {0x114B9, 0x114B9, G::SpacingMark},
    {0x114BA, 0x114BA, G::Extend},
    {0x114BB, 0x114BC, G::SpacingMark},
    {0x114BD, 0x114BD, G::Extend},
    {0x114BE, 0x114BE, G::SpacingMark},
    {0x114BF, 0x114C0, G::Extend},
    {0x114C1, 0x114C1, G::SpacingMark},
    {0x114C2, 0x114C3, G::Extend},
    {0x115AF, 0x115AF, G::Extend},
    {0x115B0, 0x115B1, G::SpacingMark},
    {0x115B2, 0x115B5, G::Extend},
    {0x115B8, 0x115BB, G::SpacingMark},
    {0x115BC, 0x115BD, G::Extend},
    {0x115BE, 0x115BE, G::SpacingMark},
    {0x115BF, 0x115C0, G::Extend},
    {0x115DC, 0x115DD, G::Extend},
    {0x11630, 0x11632, G::SpacingMark},
    {0x11633, 0x1163A, G::Extend},
    {0x1163B, 0x1163C, G::SpacingMark},
    {0x1163D, 0x1163D, G::Extend},
    {0x1163E, 0x1163E, G::SpacingMark},
    {0x1163F, 0x11640, G::Extend},
    {0x116AB, 0x116AB, G::Extend},
    {0x116AC, 0x116AC, G::SpacingMark},
    {0x116AD, 0x116AD, G::Extend},
    {0x116AE, 0x116AF, G::SpacingMark},
    {0x116B0, 0x116B5, G::Extend},
    {0x116B6, 0x116B6, G::SpacingMark},
    {0x116B7, 0x116B7, G::Extend},
    {0x1171D, 0x1171F, G::Extend},
    {0x11722, 0x11725, G::Extend},
    {0x11726, 0x11726, G::SpacingMark},
    {0x11727, 0x1172B, G::Extend},
    {0x1182C, 0x1182E, G::SpacingMark},
    {0x1182F, 0x11837, G::Extend},
    {0x11838, 0x11838, G::SpacingMark},
    {0x11839, 0x1183A, G::Extend},
    {0x11930, 0x11930, G::Extend},
    {0x11931, 0x11935, G::SpacingMark},
    {0x11937, 0x11938, G::SpacingMark},
    {0x1193B, 0x1193C, G::Extend},
    {0x1193D, 0x1193D, G::SpacingMark},
    {0x1193E, 0x1193E, G::Extend},
    {0x1193F, 0x1193F, G::Prepend},
    {0x11940, 0x11940, G::SpacingMark},
    {0x11941, 0x11941, G::Prepend},
    {0x11942, 0x11942, G::SpacingMark},
    {0x11943, 0x11943, G::Extend},
    {0x119D1, 0x119D3, G::SpacingMark},
    {0x119D4, 0x119D7, G::Extend},
    {0x119DA, 0x119DB, G::Extend},
    {0x119DC, 0x119DF, G::SpacingMark},
    {0x119E0, 0x119E0, G::Extend},
    {0x119E4, 0x119E4, G::SpacingMark},
    {0x11A01, 0x11A0A, G::Extend},
    {0x11A33, 0x11A38, G::Extend},
    {0x11A39, 0x11A39, G::SpacingMark},
    {0x11A3A, 0x11A3A, G::Prepend},
    {0x11A3B, 0x11A3E, G::Extend},
    {0x11A47, 0x11A47, G::Extend},
    {0x11A51, 0x11A56, G::Extend},
    {0x11A57, 0x11A58, G::SpacingMark},
    {0x11A59, 0x11A5B, G::Extend},
    {0x11A84, 0x11A89, G::Prepend},
    {0x11A8A, 0x11A96, G::Extend},
    {0x11A97, 0x11A97, G::SpacingMark},
    {0x11A98, 0x11A99, G::Extend},
    {0x11C2F, 0x11C2F, G::SpacingMark},
    {0x11C30, 0x11C36, G::Extend},
    {0x11C38, 0x11C3D, G::Extend},
    {0x11C3E, 0x11C3E, G::SpacingMark},
    {0x11C3F, 0x11C3F, G::Extend},
    {0x11C92, 0x11CA7, G::Extend},
    {0x11CA9, 0x11CA9, G::SpacingMark},
    {0x11CAA, 0x11CB0, G::Extend},
    {0x11CB1, 0x11CB1, G::SpacingMark},
    {0x11CB2, 0x11CB3, G::Extend},
    {0x11CB4, 0x11CB4, G::SpacingMark},
    {0x11CB5, 0x11CB6, G::Extend},
    {0x11D31, 0x11D36, G::Extend},
    {0x11D3A, 0x11D3A, G::Extend},
    {0x11D3C, 0x11D3D, G::Extend},
    {0x11D3F, 0x11D45, G::Extend},
    {0x11D46, 0x11D46, G::Prepend},
    {0x11D47, 0x11D47, G::Extend},
    {0x11D8A, 0x11D8E, G::SpacingMark},
    {0x11D90, 0x11D91, G::Extend},
    {0x11D93, 0x11D94, G::SpacingMark},
    {0x11D95, 0x11D95, G::Extend},
    {0x11D96, 0x11D96, G::SpacingMark},
    {0x11D97, 0x11D97, G::Extend},
    {0x11EF3, 0x11EF4, G::Extend},
    {0x11EF5, 0x11EF6, G::SpacingMark},
    {0x13430, 0x13438, G::Control},
    {0x16AF0, 0x16AF4, G::Extend},
    {0x16B30, 0x16B36, G::Extend},
    {0x16F4F, 0x16F4F, G::Extend},
    {0x16F51, 0x16F87, G::SpacingMark},
    {0x16F8F, 0x16F92, G::Extend},
    {0x16FE4, 0x16FE4, G::Extend},
    {0x16FF0, 0x16FF1, G::SpacingMark},
    {0x1BC9D, 0x1BC9E, G::Extend},
    {0x1BCA0, 0x1BCA3, G::Control},
    {0x1CF00, 0x1CF2D, G::Extend},
    {0x1CF30, 0x1CF46, G::Extend},
    {0x1D165, 0x1D165, G::Extend},
    {0x1D166, 0x1D166, G::SpacingMark},
    {0x1D167, 0x1D169, G::Extend},
    {0x1D16D, 0x1D16D, G::SpacingMark},
    {0x1D16E, 0x1D172, G::Extend},
    {0x1D173, 0x1D17A, G::Control},
    {0x1D17B, 0x1D182, G::Extend},
    {0x1D185, 0x1D18B, G::Extend},
    {0x1D1AA, 0x1D1AD, G::Extend},
    {0x1D242, 0x1D244, G::Extend},
    {0x1DA00, 0x1DA36, G::Extend},
    {0x1DA3B, 0x1DA6C, G::Extend},
    {0x1DA75, 0x1DA75, G::Extend},
    {0x1DA84, 0x1DA84, G::Extend},
    {0x1DA9B, 0x1DA9F, G::Extend},
    {0x1DAA1, 0x1DAAF, G::Extend},
    {0x1E000, 0x1E006, G::Extend},
    {0x1E008, 0x1E018, G::Extend},
    {0x1E01B, 0x1E021, G::Extend},
    {0x1E023, 0x1E024, G::Extend},
    {0x1E026, 0x1E02A, G::Extend},
    {0x1E130, 0x1E136, G::Extend},
    {0x1E2AE, 0x1E2AE, G::Extend},
    {0x1E2EC, 0x1E2EF, G::Extend},
    {0x1E8D0, 0x1E8D6, G::Extend},
    {0x1E944, 0x1E94A, G::Extend},
    {0x1F000, 0x1F0FF, G::ExtendedPictographic},
    {0x1F10D, 0x1F10F, G::ExtendedPictographic},
    {0x1F12F, 0x1F12F, G::ExtendedPictographic},
    {0x1F16C, 0x1F171, G::ExtendedPictographic},
    {0x1F17E, 0x1F17F, G::ExtendedPictographic},
    {0x1F18E, 0x1F18E, G::ExtendedPictographic},
    {0x1F191, 0x1F19A, G::ExtendedPictographic},
    {0x1F1AD, 0x1F1E5, G::ExtendedPictographic},
    {0x1F1E6, 0x1F1FF, G::RegionalIndicator},
    {0x1F201, 0x1F20F, G::ExtendedPictographic},
    {0x1F21A, 0x1F21A, G::ExtendedPictographic},
    {0x1F22F, 0x1F22F, G::ExtendedPictographic},
    {0x1F232, 0x1F23A, G::ExtendedPictographic},
    {0x1F23C, 0x1F23F, G::ExtendedPictographic},
    {0x1F249, 0x1F3FA, G::ExtendedPictographic},
    {0x1F3FB, 0x1F3FF, G::Extend},
    {0x1F400, 0x1F53D, G::ExtendedPictographic},
    {0x1F546, 0x1F64F, G::ExtendedPictographic},
    {0x1F680, 0x1F6FF, G::ExtendedPictographic},
    {0x1F774, 0x1F77F, G::ExtendedPictographic},
    {0x1F7D5, 0x1F7FF, G::ExtendedPictographic},
    {0x1F80C, 0x1F80F, G::ExtendedPictographic},
    {0x1F848, 0x1F84F, G::ExtendedPictographic},
    {0x1F85A, 0x1F85F, G::ExtendedPictographic},
    {0x1F888, 0x1F88F, G::ExtendedPictographic},
    {0x1F8AE, 0x1F8FF, G::ExtendedPictographic},
    {0x1F90C, 0x1F93A, G::ExtendedPictographic},
    {0x1F93C, 0x1F945, G::ExtendedPictographic},
    {0x1F947, 0x1FAFF, G::ExtendedPictographic},
    {0x1FC00, 0x1FFFD, G::ExtendedPictographic},
    {0xE0000, 0xE001F, G::Control},
    {0xE0020, 0xE007F, G::Extend},
    {0xE0080, 0xE00FF, G::Control},
    {0xE0100, 0xE01EF, G::Extend},
    {0xE01F0, 0xE0FFF, G::Control},
};

// Gives the kind of one code point, with the cheap and the computed cases before the table search.
// Surrogates count as Control, so a mark after a lone one starts a cluster of its own instead of
// attaching to it. A code point in none of the ranges is Other.
G kindOf(char32_t c)
{
    // Spares the search for the commonest text. 0x7F is left out because it is a control and has
    // to reach the table.
    if (c >= 0x20 && c < 0x7F)
        return G::Other;
    // The syllables stand in blocks of 28: one without a final consonant, then 27 with one. U+AC00
    // has offset 0 and is LV, U+AC01 has offset 1 and is LVT, and U+AC1C has offset 28 and is LV
    // again.
    if (c >= 0xAC00 && c <= 0xD7A3)
        return (c - 0xAC00) % 28 == 0 ? G::LV : G::LVT;
    // A lone surrogate stands alone.
    if (c >= 0xD800 && c <= 0xDFFF)
        return G::Control;
    // Finds the first range that starts after c, so the one before it is the only range that can
    // hold c. For U+0301 that is the range from 0x0483, and the one before runs from 0x0300 to
    // 0x036F. For a c beyond the last start the search gives the end of the table, and the step
    // back gives the last range.
    const auto* found = std::upper_bound(std::begin(ranges), std::end(ranges), c,
        [](char32_t value, const Range& range) { return value < range.first; });
    // There is no entry before the first one to step back to.
    if (found == std::begin(ranges))
        return G::Other;
    --found;
    // The range found starts at or before c but may end short of it: U+0370 also lands on 0x0300
    // to 0x036F, lies past its end and is Other.
    return c <= found->last ? found->kind : G::Other;
}

// Whether a whole surrogate pair starts at i, which must not be negative. A high surrogate as the
// last unit is no pair.
bool isPairAt(QStringView s, qsizetype i)
{
    // The size test has to come first, since it keeps both reads inside the text.
    return i + 1 < s.size() && s[i].isHighSurrogate() && s[i + 1].isLowSurrogate();
}

// Whether `at` falls between the halves of a pair. Both ends of the text are accepted and give
// false, so callers can ask about any position without checking it first.
bool splitsPair(QStringView s, qsizetype at)
{
    return at > 0 && at < s.size() && s[at - 1].isHighSurrogate() && s[at].isLowSurrogate();
}

// The length of the code point at i in UTF-16 units. A lone surrogate counts as one unit, so a
// walk that adds this always moves on, even through malformed text.
qsizetype unitsAt(QStringView s, qsizetype i)
{
    return isPairAt(s, i) ? 2 : 1;
}

// Where the code point that ends at `i` starts.
qsizetype codePointBefore(QStringView s, qsizetype i)
{
    // Needs i to be at least 1. In "a" followed by an emoji, 3 leads to 1 because units 1 and 2
    // are a pair, and 1 leads to 0. The test for i >= 2 keeps the look back from going below the
    // start.
    return i >= 2 && isPairAt(s, i - 2) ? i - 2 : i - 1;
}

// The kinds that have a boundary on both sides whatever the neighbour is, with CR before LF as the
// single exception, which callers have to test before they ask this.
bool isBreakKind(G g)
{
    return g == G::Control || g == G::CR || g == G::LF;
}

// Whether two neighbouring Hangul pieces belong to one syllable. Leading consonants come first,
// then vowels, then finals, and each stage may repeat but not go back: L, V, T stay together,
// while T followed by V is a boundary.
bool hangulJoins(G before, G after)
{
    switch (before) {
    case G::L:
        // A leading consonant may also stand before a ready-made syllable, but not directly before
        // a final one.
        return after == G::L || after == G::V || after == G::LV || after == G::LVT;
    case G::LV:
    case G::V:
        // A syllable that so far ends in a vowel is open to more vowels and to finals.
        return after == G::V || after == G::T;
    case G::LVT:
    case G::T:
        // After a final only further finals fit; a new leading consonant or vowel starts the next
        // cluster.
        return after == G::T;
    default:
        return false;
    }
}

// Whether a cluster surely starts at the code point at i (0 < i < size) whatever comes before i − 1:
// false where the rules need more of the text before (emoji joined by ZWJ, pairs of regional indicators).
bool surelyStartsAt(QStringView s, qsizetype i)
{
    // The middle of a pair is inside one code point, and the kinds read below would be those of
    // its halves.
    if (splitsPair(s, i))
        return false;
    // Only these two code points are looked at, so the answer stays the same however much text
    // lies before them. The tests that follow have to agree with nextGraphemeBoundary: a true here
    // where that function would join makes a search start inside a cluster.
    const G before = kindOf(codePointAt(s, codePointBefore(s, i)));
    const G after = kindOf(codePointAt(s, i));
    // Has to precede the next test, which would take the CR for a sure break and split the line
    // end.
    if (before == G::CR && after == G::LF)
        return false;
    // Has to precede the joining tests: a combining mark right after a newline has nothing to
    // attach to and starts a cluster.
    if (isBreakKind(before) || isBreakKind(after))
        return true;
    // These joins rest on the two neighbours alone, so this is surely no start.
    if (hangulJoins(before, after))
        return false;
    // Marks and joiners belong to what stands before them, and a Prepend to what comes after it.
    if (after == G::Extend || after == G::ZWJ || after == G::SpacingMark || before == G::Prepend)
        return false;
    // The pictograph may belong to an emoji sequence or not. After emoji and ZWJ it joins, after
    // "a" and ZWJ it does not, and the code point that decides lies further back.
    if (before == G::ZWJ && after == G::ExtendedPictographic)
        return false;
    // Two indicators may be the halves of one flag or the end of one and the start of the next.
    // Only the count from the start of their row tells, so this is not a sure start; any other
    // pair left here is.
    return !(before == G::RegionalIndicator && after == G::RegionalIndicator);
}

} // namespace

// Gives the end of the cluster that starts at `from`, which must itself be a boundary: the state
// below starts empty, so starting between the halves of a flag would pair its second half with the
// next flag's first. The result is greater than `from` whenever `from` lies before the end, and
// the loops that call this rely on that to finish.
qsizetype nextGraphemeBoundary(QStringView s, qsizetype from)
{
    const qsizetype size = s.size();
    // At or past the end the answer is the size, so an empty text gives 0.
    if (from >= size)
        return size;
    qsizetype i = from;
    // The first code point belongs to the cluster without any test, which is what guarantees
    // progress.
    G before = kindOf(codePointAt(s, i));
    i += unitsAt(s, i);
    // What the cluster holds so far: regional indicators in a row, an emoji and its extenders, and
    // whether a ZWJ follows such an emoji.
    int indicators = before == G::RegionalIndicator ? 1 : 0;
    // Set while the code points up to `before` end in a pictograph followed by nothing but
    // extenders, which is the only state from which a ZWJ can link to another pictograph.
    bool emoji = before == G::ExtendedPictographic;
    bool emojiJoiner = false;
    // Each turn decides whether the code point at i still belongs to the cluster. i stays at the
    // start of a code point, because it grows by whole code points.
    while (i < size) {
        const G after = kindOf(codePointAt(s, i));
        bool joins = false;
        // The order of the tests carries the rules: CR before LF is settled before the general
        // break at controls, and that break before the joins, so that a mark never attaches to a
        // line end. A pair that no branch knows, such as two plain letters, leaves `joins` false
        // and ends the cluster. An indicator joins only after an odd number of them: the second
        // after one, but not the third after two.
        if (before == G::CR)
            joins = after == G::LF;
        else if (isBreakKind(before) || isBreakKind(after))
            joins = false;
        else if (hangulJoins(before, after))
            joins = true;
        else if (after == G::Extend || after == G::ZWJ || after == G::SpacingMark || before == G::Prepend)
            joins = true;
        else if (after == G::ExtendedPictographic)
            joins = emojiJoiner;
        else if (after == G::RegionalIndicator)
            joins = indicators % 2 == 1;
        // The code point at i opens the next cluster, so its first unit is the boundary.
        if (!joins)
            return i;
        // Has to be worked out before `emoji` changes on the next line, because it asks about the
        // text before the ZWJ. For man, ZWJ, woman the ZWJ sets this to true and `emoji` to false;
        // the woman then joins, and the boundary is at 2 + 1 + 2 = 5. For "a", ZWJ, woman it stays
        // false and the boundary is at 2.
        emojiJoiner = emoji && after == G::ZWJ;
        // Extenders keep the emoji alive, and skin tones are Extend in the table: woman, skin
        // tone, ZWJ, laptop is one cluster of 2 + 2 + 1 + 2 = 7 units. A second ZWJ in a row ends
        // the state, so a pictograph after two joiners stands apart.
        emoji = after == G::ExtendedPictographic || (emoji && after == G::Extend);
        // Counts only indicators that directly follow each other; a mark between two of them sets
        // the count back to 0, and the second then starts a new cluster.
        indicators = after == G::RegionalIndicator ? indicators + 1 : 0;
        before = after;
        i += unitsAt(s, i);
    }
    // The end of the text closes the last cluster whatever kind it ends in. For a window cut from
    // a longer text this may be no real boundary, and the caller has to tell the two apart.
    return size;
}

// Lists the boundaries in rising order without repeats, from 0 to the size, so the list holds one
// more entry than there are clusters. "a", CR, LF, "b" gives 0, 1, 3, 4, and an empty text gives
// just 0.
QList<qsizetype> graphemeBoundaries(QStringView s)
{
    QList<qsizetype> result;
    result.append(0);
    // Each step starts from a boundary just found, as nextGraphemeBoundary requires, and 0 is
    // always one.
    for (qsizetype at = 0; at < s.size();) {
        at = nextGraphemeBoundary(s, at);
        result.append(at);
    }
    return result;
}

// Moves `at` to a cluster edge while seeing only a window of the text: it stays if it is an edge
// already, else it goes to the end of its cluster when `forward` is set and to the start when not.
// `startsText` and `endsText` say whether the window's ends are the text's own. None means that
// the answer depends on text outside the window; with both flags set there is always an answer.
// Positions are in UTF-16 units from the window's start.
std::optional<qsizetype> wholeCharacterEdgeIn(
    QStringView window, qsizetype at, bool forward, bool startsText, bool endsText)
{
    // A position outside the window is taken as its nearest end.
    at = std::clamp<qsizetype>(at, 0, window.size());
    // Half a pair at a window's end that is not the text's is no character of its own.
    if (!startsText && !window.isEmpty() && window.front().isLowSurrogate()) {
        // The character that `at` would touch starts before the window, so its edge cannot be told
        // from here.
        if (at == 0)
            return std::nullopt;
        // Searches on without the stray half. Everything shifts down by one unit, and the shorter
        // window still does not start the text. With a low surrogate, "a", "b" and `at` 2, the
        // call sees "ab" and 1.
        const std::optional<qsizetype> edge
            = wholeCharacterEdgeIn(window.sliced(1), at - 1, forward, false, endsText);
        // Shifts the edge back to this window's count: in that case the inner 1 becomes 2. None is
        // passed on as it is.
        return edge ? std::optional<qsizetype>(*edge + 1) : std::nullopt;
    }
    if (!endsText && !window.isEmpty() && window.back().isHighSurrogate()) {
        // `at` stands right after a high surrogate whose other half may follow outside the window,
        // so it may be inside a pair.
        if (at == window.size())
            return std::nullopt;
        // Since `at` was below the old size, it is still no greater than the new one, and needs no
        // second clamp.
        window.chop(1);
    }
    // Read only after the cut above, so that the dropped half counts nowhere below.
    const qsizetype size = window.size();
    // The text's own ends are boundaries without any look at the characters, and this also settles
    // an empty window that touches either end.
    if ((at == 0 && startsText) || (at == size && endsText))
        return at;
    // What follows is not in view and may be a mark that joins the last character. From here on
    // `at` is below the size, so the code point at it can be read.
    if (at == size)
        return std::nullopt;
    // Back to where a cluster surely starts, however far: a letter may carry thousands of marks.
    qsizetype start = splitsPair(window, at) ? at - 1 : at;
    // Steps by whole code points, so `start` never lands inside a pair. The test needs a position
    // above 0, which the first condition ensures. In a row of four indicators at the text's start,
    // `at` 6 goes back over 4 and 2 to 0, since no place between two indicators is sure.
    while (start > 0 && !surelyStartsAt(window, start))
        start = codePointBefore(window, start);
    // The window's first unit is not known to be a boundary. In a row of indicators it might be
    // the second half of a flag, and every later answer would then be off by one indicator.
    if (start == 0 && !startsText)
        return std::nullopt;
    // No step back was needed, or `at` is 0 at the start of the text, so `at` is an edge whichever
    // way the caller wants to go.
    if (start == at)
        return at;
    // `start` is a real boundary below `at` on every turn. Each turn finds the end of its cluster
    // and either answers or moves on to the next one; the end always lies further on, so the loop
    // finishes.
    for (;;) {
        const qsizetype next = nextGraphemeBoundary(window, start);
        // The window's end is no boundary unless the text ends there.
        if (next == size && !endsText) {
            // The cluster around `at` may go on beyond the window, so its end is unknown.
            if (forward || at == size)
                return std::nullopt;
            // Its start is known all the same. With "a", "e", a combining accent in a window that
            // does not end the text, `at` 2 gives 1 going back, but none going forward.
            return start;
        }
        // Reached where two neighbours left the matter open but the walk settles it: between two
        // flags, `at` 4 in a row of four indicators, the first cluster ends at 4.
        if (next == at)
            return at;
        // `at` lies inside the cluster from `start` to `next`. With `at` 6 in the same row, at the
        // end of the text, the second flag runs from 4 to 8, so the answer is 8 going forward and
        // 4 going back.
        if (next > at)
            return forward ? next : start;
        // The cluster ended before `at`; its end is the next real boundary to walk from.
        start = next;
    }
}

} // namespace pinwick::text
