// Reading JSON documents for apply: nlohmann's ordered document, in time linear in the input.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

// The document of bytes as nlohmann::ordered_json::parse gives it: members in document order, a
// repeated key in its first place with the later value. Time and memory linear in the size of
// bytes. false, document unchanged, when bytes is no JSON text (strict, no comments, UTF-8).
bool parseOrderedJson(const std::string& bytes, nlohmann::ordered_json& document);
