/*
 * Converts shortcuts between their stored text, their on-screen label and incoming key presses.
 * fromRawValue reads back the text rawValue writes: three fixed words for the Enter shortcuts,
 * "keyCode:modifiers" for the rest. savedScreenshot builds on fromRawValue to choose the starting
 * screenshot shortcut from the user defaults. label and keyName produce display text through a
 * fixed table. matchesShortcut compares a press with a shortcut after the same keypad-Enter and
 * modifier-mask normalization the constructor applies.
 */
#include "preferences/editor_shortcut.h"

#include "preferences/user_defaults.h"

#include <QStringList>
#include <QStringView>

#include <limits>

namespace pilo {

namespace {

// One row of the name table; keyName scans the rows in order and returns the first row whose code
// matches.
struct KeyNameRow {
    std::uint16_t keyCode;
    const char16_t* name;
};

// The rows are unordered and searched linearly. Codes 36 and 76 both read "Enter", and any code
// not listed falls back to "Key " plus the number.
constexpr KeyNameRow kKeyNames[] = {
    {0, u"A"},      {1, u"S"},    {2, u"D"},      {3, u"F"},       {4, u"H"},     {5, u"G"},
    {6, u"Z"},      {7, u"X"},    {8, u"C"},      {9, u"V"},       {11, u"B"},    {12, u"Q"},
    {13, u"W"},     {14, u"E"},   {15, u"R"},     {16, u"Y"},      {17, u"T"},    {31, u"O"},
    {32, u"U"},     {34, u"I"},   {35, u"P"},     {37, u"L"},      {38, u"J"},    {40, u"K"},
    {45, u"N"},     {46, u"M"},   {18, u"1"},     {19, u"2"},      {20, u"3"},    {21, u"4"},
    {23, u"5"},     {22, u"6"},   {26, u"7"},     {28, u"8"},      {25, u"9"},    {29, u"0"},
    {24, u"="},     {27, u"-"},   {30, u"]"},     {33, u"["},      {39, u"'"},    {41, u";"},
    {42, u"\\"},    {43, u","},   {44, u"/"},     {47, u"."},      {50, u"`"},    {36, u"Enter"},
    {76, u"Enter"}, {48, u"Tab"}, {49, u"Space"}, {51, u"Delete"}, {53, u"Esc"},  {122, u"F1"},
    {120, u"F2"},   {99, u"F3"},  {118, u"F4"},   {96, u"F5"},     {97, u"F6"},   {98, u"F7"},
    {100, u"F8"},   {101, u"F9"}, {109, u"F10"},  {103, u"F11"},   {111, u"F12"}, {123, u"←"},
    {124, u"→"},    {125, u"↓"},  {126, u"↑"},
};

// The fixed texts for the three Enter shortcuts. They are tested before the numeric form when
// parsing and before the numeric form when writing.
const QString kRawEnter = QStringLiteral("enter");
const QString kRawShiftEnter = QStringLiteral("shiftEnter");
const QString kRawCommandEnter = QStringLiteral("commandEnter");

// Plain decimal digits only: stored texts are written that way, and anything else is unusable.
std::optional<std::uint64_t> parseDecimal(QStringView text, std::uint64_t limit) {
    if (text.isEmpty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const QChar character : text) {
        if (character < u'0' || character > u'9') return std::nullopt;
        const std::uint64_t digit = character.unicode() - u'0';
        // Overflow check done before multiplying, e.g. limit 65535 and text "65536": after "6553"
        // the last digit 6 gives (65535-6)/10 = 6552 < 6553, so none; for "65535" the bound is
        // 6553 and 65535 is returned.
        if (value > (limit - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

std::optional<EditorShortcut> EditorShortcut::fromRawValue(const QString& rawValue) {
    // The named forms win over the numeric form.
    if (rawValue == kRawEnter) return enter;
    if (rawValue == kRawCommandEnter) return commandEnter;
    if (rawValue == kRawShiftEnter) return shiftEnter;
    // Empty pieces are dropped before counting, so the text is refused unless exactly two
    // non-empty pieces remain.
    const QStringList pieces = rawValue.split(u':', Qt::SkipEmptyParts);
    if (pieces.size() != 2) return std::nullopt;
    const auto keyCode = parseDecimal(pieces[0], std::numeric_limits<std::uint16_t>::max());
    const auto modifiers = parseDecimal(pieces[1], std::numeric_limits<std::uint64_t>::max());
    // Key codes of 128 and above are refused although they fit 16 bits. Modifiers may be any
    // 64-bit value, because the constructor keeps only the four known bits.
    if (!keyCode || *keyCode >= 128 || !modifiers) return std::nullopt;
    return EditorShortcut(static_cast<std::uint16_t>(*keyCode), *modifiers);
}

EditorShortcut EditorShortcut::savedScreenshot(const UserDefaults& defaults) {
    // A stored text that does not parse counts as no stored value.
    if (const auto stored = defaults.string(defaultsKeys::kScreenshotShortcut)) {
        if (const auto shortcut = fromRawValue(*stored)) return *shortcut;
    }
    const QString controlT = defaultScreenshot.rawValue();
    // If either editor shortcut is stored as the default screenshot's text, the default would
    // clash with it, so the same key with shift and command is used instead.
    if (defaults.string(defaultsKeys::kZovizadudShortcut) == controlT ||
        defaults.string(defaultsKeys::kNewlineShortcut) == controlT) {
        return EditorShortcut(defaultScreenshot.keyCode(), kModifierShift | kModifierCommand);
    }
    return defaultScreenshot;
}

QString EditorShortcut::rawValue() const {
    if (*this == enter) return kRawEnter;
    if (*this == shiftEnter) return kRawShiftEnter;
    if (*this == commandEnter) return kRawCommandEnter;
    // Any other shortcut is written as two decimals, e.g. key 5 with no modifiers gives "5:0",
    // which fromRawValue reads back.
    return QString::number(keyCode_) + u':' + QString::number(modifiers_);
}

QString EditorShortcut::label() const {
    // This desktop's words in its usual order, as Qt's native key text has them: command is the
    // Ctrl key here, option Alt, control the Super key.
    QString label;
    if (modifiers_ & kModifierCommand) label += QStringLiteral("Ctrl+");
    if (modifiers_ & kModifierOption) label += QStringLiteral("Alt+");
    if (modifiers_ & kModifierShift) label += QStringLiteral("Shift+");
    if (modifiers_ & kModifierControl) label += QStringLiteral("Super+");
    return label + keyName(keyCode_);
}

QString keyName(std::uint16_t keyCode) {
    for (const KeyNameRow& row : kKeyNames) {
        // The first matching row wins, so duplicate codes in the table can't conflict.
        if (row.keyCode == keyCode) return QString::fromUtf16(row.name);
    }
    return QStringLiteral("Key ") + QString::number(keyCode);
}

bool matchesShortcut(const KeyPress& press, const EditorShortcut& shortcut) {
    // Keypad Enter is folded into Return as in the constructor, so a shortcut stored with Return
    // also fires from the keypad.
    const std::uint16_t keyCode =
        press.keyCode == kKeyCodeKeypadEnter ? kKeyCodeReturn : press.keyCode;
    // Press flags outside the mask are cleared first. Within the four modifiers the comparison is
    // exact, so holding shift on a command shortcut does not match.
    return keyCode == shortcut.keyCode() &&
           (press.modifierFlags & kModifierMask) == shortcut.modifiers();
}

}  // namespace pilo
