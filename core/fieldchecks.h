// Checks of what the operator typed: texts an INI value cannot hold, and values that are wrong.
#pragma once

#include "controltable.h"
#include "settingsfields.h"

#include <cstdint>
#include <string>
#include <vector>

// Why a text cannot be stored as typed; None when it can.
enum class TextRefusal {
    None,
    NotGbk,       // a byte sequence that is no GBK character (or a character GBK cannot hold)
    TooLong,      // more than kTextByteLimit bytes: the INI document keeps no more
    Semicolon,    // ";" starts a comment: the value would read back only up to it
    Control,      // a control character (below 0x20, or 0x7F): CR, LF, TAB and NUL would end the
                  // value and the rest would be read as lines of their own (a new key or section)
                  // or be lost; the others (ESC, ...) would reach terminals and logs as they stand
    SettingsFile, // a driver path whose settings file is rovex.ini, the gateway file or
                  // netdrv.ini: the driver's keys would be written into that file
};

// Longest value an INI line keeps, in bytes.
constexpr std::size_t kTextByteLimit = 255;

// The refusal of the GBK bytes gbk, checked in the order of the enum. GBK is valid GBK as
// MGbkIsValid defines it (single bytes 0x00-0x80, or a lead byte 0x81-0xFE with a trail byte
// 0x40-0xFE other than 0x7F), the same test every conversion makes.
TextRefusal textRefusal(const std::string& gbk);

// textRefusal, and for the driver path row (null: none) SettingsFile when the driver's settings
// file would be one of the transcoder's other settings files (isTranscoderSettingsFile).
TextRefusal settingRefusal(const SettingRow* row, const std::string& gbk);

// The Chinese message for the operator (GBK), naming the reason; "" for None.
const char* textRefusalMessage(TextRefusal refusal);

// One value that is certainly wrong: the control that shows it and a Chinese text (GBK) that
// names the control by its group and label and says what it must hold.
struct FieldProblem {
    ControlId id;
    std::string message;
};

// The save-time checks of the fields whose meaning is certain, by the rule of each setting's row
// in the layout fields show (settingstable.h), in tab order: ports are integers 1-65535 (the
// Level-2 request port only in the Shanghai layout, where it is no address), counts and days are
// non-negative integers, open and close times are 3 to 6 digits. An empty value is always allowed;
// blanks around a value are ignored, as the INI document drops them. Every problem, in table order.
std::vector<FieldProblem> checkFields(const SettingsFields& fields);

// A blank or a tab, which the INI document drops around values and the integer box around numbers.
bool isBlank(char c);

// The integer box's rule: the first 31 characters, blanks and tabs around, an optional sign and
// decimal digits that fit 32 bits; zero only when written starting with the digit 0. false
// when the text is refused ("请键入一个整数。"); value is then unchanged.
bool parseInteger(const std::string& text, int32_t& value);

// The Yes/No question that lists problems and asks whether to save anyway (GBK).
std::string fieldProblemsQuestion(const std::vector<FieldProblem>& problems);
