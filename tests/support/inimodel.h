// Independent model of the INI text rules (parse, look up, write, render), used as the oracle of
// the INI document's differential tests and fuzz target.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace inimodel {

// Names and values as they are looked up and read (name, value) and as they are written back
// (wholeName, wholeValue: a longer run of the text, or one holding a NUL byte, stays whole until
// a write replaces it).
struct Key {
    std::string name;
    std::string value;
    std::string trail;    // verbatim bytes after the value up to the next item
    bool written = false; // created by a write, not read from the text
    std::string wholeName;
    std::string wholeValue;
};

struct Section {
    std::string name;
    std::string trail; // verbatim bytes after the header's "]" up to the next item
    std::vector<Key> keys;
    bool written = false;
    std::string wholeName;
};

inline bool isBlank(unsigned char c) {
    return c == ' ' || c == '\t';
}

inline unsigned char fold(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

inline std::string folded(std::string s) {
    for (char& c : s)
        c = static_cast<char>(fold(static_cast<unsigned char>(c)));
    return s;
}

inline bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

inline std::string stripTrailing(std::string s) {
    while (!s.empty() && isBlank(static_cast<unsigned char>(s.back())))
        s.pop_back();
    return s;
}

// Its first 255 bytes, less one where the 255th byte begins a double-byte GBK character (a lead
// byte 0x81 to 0xFE takes the byte after it).
inline std::string first255(std::string s) {
    size_t end = 0;
    while (end < s.size()) {
        const auto c = static_cast<unsigned char>(s[end]);
        const size_t next = end + (c >= 0x81 && c <= 0xFE && end + 1 < s.size() ? 2 : 1);
        if (next > 255)
            break;
        end = next;
    }
    s.resize(end);
    return s;
}

// A parsed name or value as written back: all of it, NUL bytes included, without trailing
// blanks.
inline std::string whole(const std::string& s) {
    return stripTrailing(s);
}

// A parsed name or value as looked up and read: up to a NUL byte, without trailing blanks, then
// at most its first 255 bytes (the blanks after it go first, so that a last lone lead byte keeps
// no blank as its trail byte).
inline std::string stored(const std::string& s) {
    return stripTrailing(first255(stripTrailing(s.substr(0, s.find('\0')))));
}

// A document: sections[0] is the root (keys before the first header, never written as a header).
class Document {
  public:
    Document() : sections(1) { m_index[""] = 0; }

    void parse(const std::string& text) {
        sections.assign(1, Section{});
        m_index.clear();
        m_index[""] = 0;
        m_text = &text;
        m_state = 0;
        m_itemEnd = 0;
        m_keyItem = false;
        m_section = 0;
        m_key = 0;
        for (size_t i = 0; i < text.size(); ++i)
            feed(static_cast<unsigned char>(text[i]), i);
        feed('\r', text.size());
        feed('\n', text.size());
        feed('[', text.size());
        finishAppend();
        m_text = nullptr;
        m_tailSection = m_section;
        m_tailKey = m_keyItem ? m_key : npos;
    }

    // The value of section/key, or null when either is absent.
    const std::string* find(const std::string& section, const std::string& key) const {
        const size_t s = findSection(section);
        if (s == npos)
            return nullptr;
        for (const Key& k : sections[s].keys) {
            if (sameName(k.name, key))
                return &k.value;
        }
        return nullptr;
    }

    void write(const std::string& section, const std::string& key, const std::string& value) {
        size_t s = findSection(first255(section));
        if (s == npos) {
            s = addSection(first255(section), first255(section), "\r\n");
            sections[s].written = true;
        }
        for (Key& k : sections[s].keys) {
            if (sameName(k.name, first255(key))) {
                // The value it reads as: nothing changes, a longer one stays whole.
                if (k.value != first255(value))
                    k.value = k.wholeValue = first255(value);
                return;
            }
        }
        sections[s].keys.push_back(
            Key{first255(key), first255(value), "\r\n", true, first255(key), first255(value)});
    }

    // The text: headers (not the root's), key lines "name = value", each followed by its
    // trailing text. A written item, and the first item placed after the one that ended the
    // loaded text, starts on a line of its own: a missing line end is added before it (LF
    // after a lone CR, else CR LF).
    std::string render() const {
        std::string out;
        bool afterTail = false;
        auto startLine = [&](bool written) {
            if ((written || afterTail) && !out.empty() && out.back() != '\n')
                out += out.back() == '\r' ? "\n" : "\r\n";
            afterTail = false;
        };
        for (size_t s = 0; s < sections.size(); ++s) {
            const Section& sec = sections[s];
            if (s > 0) {
                startLine(sec.written);
                out += "[" + sec.wholeName + "]";
            }
            out += sec.trail;
            if (s == m_tailSection && m_tailKey == npos)
                afterTail = true;
            for (size_t k = 0; k < sec.keys.size(); ++k) {
                startLine(sec.keys[k].written);
                out += sec.keys[k].wholeName + " = " + sec.keys[k].wholeValue + sec.keys[k].trail;
                if (s == m_tailSection && k == m_tailKey)
                    afterTail = true;
            }
        }
        return out;
    }

    std::vector<Section> sections;

  private:
    static constexpr size_t npos = static_cast<size_t>(-1);

    size_t findSection(const std::string& name) const {
        auto it = m_index.find(folded(name));
        return it == m_index.end() ? npos : it->second;
    }
    size_t addSection(const std::string& name, const std::string& wholeName,
                      const std::string& trail) {
        sections.push_back(Section{name, trail, {}, false, wholeName});
        m_index[folded(name)] = sections.size() - 1;
        return sections.size() - 1;
    }

    std::string& trailOf(size_t section, size_t key) {
        return key == npos ? sections[section].trail : sections[section].keys[key].trail;
    }

    void takeGap(size_t index) {
        if (index <= m_itemEnd)
            return;
        if (m_appending) {
            m_appendEnd = index;
            return;
        }
        trailOf(m_section, m_keyItem ? m_key : npos) = m_text->substr(m_itemEnd, index - m_itemEnd);
    }

    // A repeated header or key: the gap after it goes after the text its item already holds
    // (a header's item is its section's last key, or the header); the repeated line goes, and
    // with it its indentation and its line end where that text ends a line.
    void startAppend() {
        m_appendSection = m_section;
        m_appendKey = m_keyItem ? m_key : npos;
        m_appending = !trailOf(m_appendSection, m_appendKey).empty();
        m_appendEnd = m_itemEnd;
    }

    void finishAppend() {
        if (!m_appending)
            return;
        m_appending = false;
        std::string& trail = trailOf(m_appendSection, m_appendKey);
        std::string gap =
            m_appendEnd > m_itemEnd ? m_text->substr(m_itemEnd, m_appendEnd - m_itemEnd) : "";
        const size_t last = trail.find_last_not_of(" \t");
        if (last != std::string::npos && trail[last] == '\n') {
            trail.resize(last + 1); // the repeated line's indentation
            gap.erase(0, gap.compare(0, 2, "\r\n") == 0 ? 2 : gap.compare(0, 1, "\n") == 0 ? 1 : 0);
        }
        trail += gap;
    }

    void finishSection() {
        const std::string name = stored(m_sectionName);
        const size_t s = findSection(name);
        if (s != npos) {
            m_section = s;
            if (!sections[s].keys.empty()) {
                m_keyItem = true;
                m_key = sections[s].keys.size() - 1;
            }
            startAppend();
            return;
        }
        m_section = addSection(name, whole(m_sectionName), "");
    }

    void finishKeyName() {
        const std::string name = stored(m_keyName);
        std::vector<Key>& keys = sections[m_section].keys;
        m_keyRepeated = false;
        for (size_t k = 0; k < keys.size(); ++k) {
            if (sameName(keys[k].name, name)) {
                m_key = k;
                m_keyRepeated = true;
                return;
            }
        }
        keys.push_back(Key{name, "", "", false, whole(m_keyName), ""});
        m_key = keys.size() - 1;
    }

    static void append(std::string& acc, unsigned char c) { acc += static_cast<char>(c); }

    void feed(unsigned char c, size_t i) {
        switch (m_state) {
        case 0: // between items
            if (c == '[') {
                takeGap(i);
                m_sectionName.clear();
                m_state = 1;
            } else if (c == ';') {
                m_state = 5;
            } else if (c == '\r') {
                m_state = 2;
            } else if (c == ' ' || c == '\t' || c == '\n') {
            } else {
                takeGap(i);
                m_keyName.assign(1, static_cast<char>(c));
                m_state = 3;
            }
            return;
        case 1: // section name
            if (c == '\r') {
                m_state = 2;
            } else if (c == '\n') {
                m_state = 0;
            } else if (c == ']') {
                finishAppend();
                m_itemEnd = i + 1;
                m_keyItem = false;
                finishSection();
                m_state = 0;
            } else if (!(isBlank(c) && m_sectionName.empty())) {
                append(m_sectionName, c);
            }
            return;
        case 2: // skip to the line end
            if (c == '\n')
                m_state = 0;
            return;
        case 3: // key name
            if (c == '\r') {
                m_state = 2;
            } else if (c == '\n') {
                m_state = 0;
            } else if (c == '=') {
                finishKeyName();
                m_value.clear();
                m_state = 4;
            } else if (!(isBlank(c) && m_keyName.empty())) {
                append(m_keyName, c);
            }
            return;
        case 4: // value
            if (c == '\t' || c == '\n' || c == '\r' || c == ';') {
                finishAppend();
                Key& key = sections[m_section].keys[m_key];
                key.value = stored(m_value);
                key.wholeValue = whole(m_value);
                m_itemEnd = i;
                m_keyItem = true;
                if (m_keyRepeated)
                    startAppend();
                m_state = c == '\r' ? 2 : c == ';' ? 5 : 0;
            } else if (!(c == ' ' && m_value.empty())) {
                append(m_value, c);
            }
            return;
        case 5: // comment
            if (c == '\r')
                m_state = 2;
            else if (c == '\n')
                m_state = 0;
            return;
        }
    }

    const std::string* m_text = nullptr;
    int m_state = 0;
    size_t m_itemEnd = 0;
    bool m_keyItem = false;
    size_t m_section = 0;
    size_t m_key = 0;
    std::string m_sectionName;
    std::string m_keyName;
    std::string m_value;
    bool m_keyRepeated = false;
    bool m_appending = false;
    size_t m_appendEnd = 0;
    size_t m_appendSection = 0;
    size_t m_appendKey = npos;
    std::unordered_map<std::string, size_t> m_index; // folded section name -> index
    size_t m_tailSection = npos;                     // the item that ended the loaded text
    size_t m_tailKey = npos;
};

} // namespace inimodel
