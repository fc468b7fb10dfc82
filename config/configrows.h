// Rows that move one INI key into one field, shared by the loading pass and the market readers.
#pragma once

#include "settingsfields.h"

#include <cstddef>
#include <cstdint>
#include <string>

class MIniFile;

enum class ReadKind {
    Text,           // ReadString, empty default
    Flag,           // ReadInteger with def; 1 when not 0
    Index,          // ReadInteger with def, used as the selector index unchanged
    ProxyIndex,     // as Index, but a stored 3 is entry 2 ("USB代理")
    Integer,        // ReadInteger with def, unchanged
    ConstantText,   // the field takes constant, nothing is read
    ConstantNumber, // the field takes def, nothing is read
};

struct ReadRow {
    const char* section; // null: the section the caller names
    const char* key;
    ReadKind kind;
    TextField text;     // Text, ConstantText
    NumberField number; // every other kind
    int32_t def;
    const char* constant;
};

constexpr ReadRow textRow(const char* section, const char* key, TextField field) {
    return {section, key, ReadKind::Text, field, nullptr, 0, nullptr};
}
constexpr ReadRow flagRow(const char* section, const char* key, NumberField field) {
    return {section, key, ReadKind::Flag, nullptr, field, 0, nullptr};
}
constexpr ReadRow indexRow(const char* section, const char* key, NumberField field) {
    return {section, key, ReadKind::Index, nullptr, field, 0, nullptr};
}
constexpr ReadRow proxyIndexRow(const char* section, const char* key, NumberField field) {
    return {section, key, ReadKind::ProxyIndex, nullptr, field, 0, nullptr};
}
constexpr ReadRow integerRow(const char* section, const char* key, NumberField field, int32_t def) {
    return {section, key, ReadKind::Integer, nullptr, field, def, nullptr};
}
constexpr ReadRow constantTextRow(TextField field, const char* constant) {
    return {nullptr, nullptr, ReadKind::ConstantText, field, nullptr, 0, constant};
}
constexpr ReadRow constantNumberRow(NumberField field, int32_t value) {
    return {nullptr, nullptr, ReadKind::ConstantNumber, nullptr, field, value, nullptr};
}

// Section Communication of the driver settings file, in reading and writing order.
extern const ReadRow kCommunicationRows[4];

// Applies rows in order; a row without a section of its own reads from section.
void readRows(MIniFile& doc, const ReadRow* rows, std::size_t count, const char* section,
              SettingsFields& fields);

template <std::size_t N>
void readRows(MIniFile& doc, const ReadRow (&rows)[N], const char* section,
              SettingsFields& fields) {
    readRows(doc, rows, N, section, fields);
}
