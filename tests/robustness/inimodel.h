// Independent model of the INI text rules (parse, look up, write, render), used as the oracle of
// the INI document's differential tests and fuzz target.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace inimodel {

struct Key {
    std::string name;
    std::string value;
    std::string trail;    // verbatim bytes after the value up to the next item
    bool written = false; // created by a write, not read from the text
};

struct Section {
    std::string name;
    std::string trail; // verbatim bytes after the header's "]" up to the next item
    std::vector<Key> keys;
    bool written = false;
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

inline std::string first255(std::string s) {
    if (s.size() > 255)
        s.resize(255);
    return s;
}

// A parsed name or value as stored: its first 255 bytes, ending at a NUL byte, without
// trailing blanks.
inline std::string stored(std::string s) {
    s = first255(s);
    const size_t nul = s.find('\0');
    if (nul != std::string::npos)
        s.resize(nul);
    return stripTrailing(s);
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
            s = addSection(first255(section), "\r\n");
            sections[s].written = true;
        }
        for (Key& k : sections[s].keys) {
            if (sameName(k.name, first255(key))) {
                k.value = first255(value);
                return;
            }
        }
        sections[s].keys.push_back(Key{first255(key), first255(value), "\r\n", true});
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
                out += "[" + sec.name + "]";
            }
            out += sec.trail;
            if (s == m_tailSection && m_tailKey == npos)
                afterTail = true;
            for (size_t k = 0; k < sec.keys.size(); ++k) {
                startLine(sec.keys[k].written);
                out += sec.keys[k].name + " = " + sec.keys[k].value + sec.keys[k].trail;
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
    size_t addSection(const std::string& name, const std::string& trail) {
        sections.push_back(Section{name, trail, {}, false});
        m_index[folded(name)] = sections.size() - 1;
        return sections.size() - 1;
    }

    void takeGap(size_t index) {
        if (index <= m_itemEnd)
            return;
        std::string gap = m_text->substr(m_itemEnd, index - m_itemEnd);
        if (m_keyItem)
            sections[m_section].keys[m_key].trail = gap;
        else
            sections[m_section].trail = gap;
    }

    void finishSection() {
        const std::string name = stored(m_sectionName);
        const size_t s = findSection(name);
        if (s != npos) {
            m_section = s;
            return;
        }
        m_section = addSection(name, "");
    }

    void finishKeyName() {
        const std::string name = stored(m_keyName);
        std::vector<Key>& keys = sections[m_section].keys;
        for (size_t k = 0; k < keys.size(); ++k) {
            if (sameName(keys[k].name, name)) {
                m_key = k;
                return;
            }
        }
        keys.push_back(Key{name, "", "", false});
        m_key = keys.size() - 1;
    }

    static void append(std::string& acc, unsigned char c) {
        if (acc.size() < 255)
            acc += static_cast<char>(c);
    }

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
                sections[m_section].keys[m_key].value = stored(m_value);
                m_itemEnd = i;
                m_keyItem = true;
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
    std::unordered_map<std::string, size_t> m_index; // folded section name -> index
    size_t m_tailSection = npos;                     // the item that ended the loaded text
    size_t m_tailKey = npos;
};

} // namespace inimodel
