// INI document, parser: one pass over the loaded text by named states, one function per state.
#include "minifile.h"

#include "minifile_bytes.h"

#include <new>
#include <vector>

using namespace MIniBytes;

namespace {
// The keys of the section being parsed, by name hash: a small table that stays in the cache,
// so that a repeated key is found without the document's whole key index. Each slot holds
// the name hash in its high half and the key index in its low half.
class RunIndex {
  public:
    static constexpr uint64_t kEmpty = ~uint64_t(0);
    static constexpr uint32_t kNoKey = 0xFFFFFFFFu;

    void Reset() {
        if (m_Slots.size() != 64)
            m_Slots.assign(64, kEmpty);
        else
            std::fill(m_Slots.begin(), m_Slots.end(), kEmpty);
        m_Count = 0;
    }
    // Calls same(key) for each key whose name has this hash; the first it accepts, or kNone.
    template <typename Same> uint32_t Find(uint32_t hash, Same same) const {
        const size_t mask = m_Slots.size() - 1;
        for (size_t i = hash & mask; m_Slots[i] != kEmpty; i = (i + 1) & mask) {
            if (static_cast<uint32_t>(m_Slots[i] >> 32) == hash &&
                same(static_cast<uint32_t>(m_Slots[i])))
                return static_cast<uint32_t>(m_Slots[i]);
        }
        return kNoKey;
    }
    void Add(uint32_t hash, uint32_t key) {
        if (2 * (m_Count + 1) > m_Slots.size()) {
            std::vector<uint64_t> old(m_Slots.size() * 2, kEmpty);
            old.swap(m_Slots);
            for (uint64_t slot : old) {
                if (slot != kEmpty)
                    Place(slot);
            }
        }
        Place((uint64_t(hash) << 32) | key);
        ++m_Count;
    }

  private:
    void Place(uint64_t slot) {
        const size_t mask = m_Slots.size() - 1;
        size_t i = static_cast<size_t>(slot >> 32) & mask;
        while (m_Slots[i] != kEmpty)
            i = (i + 1) & mask;
        m_Slots[i] = slot;
    }

    std::vector<uint64_t> m_Slots;
    size_t m_Count = 0;
};
} // namespace

// The parser's states. Verbatim bytes between items (the gap) belong to the item before them.
// Names and values are runs of the text, so a state scans its run instead of collecting it
// byte by byte.
enum class MIniState {
    BetweenItems, // at a line start or after an item: blanks, a header, a key, a comment
    SectionName,  // after "[": the name up to "]"
    SkipLine,     // after a CR: nothing up to the LF
    KeyName,      // the name up to "="
    Value,        // after "=": the value up to TAB, ";" or the line end
    Comment,      // after ";": nothing up to the line end
};

// The parse of one text into an emptied document. The text is followed by kTextPadding LF
// bytes, so no scan needs a bound.
class MIniFile::Parser {
  public:
    Parser(MIniFile& doc, const char* text, uint32_t length, std::vector<MIniValueRun>* runs)
        : m_Doc(doc), m_Text(text), m_Length(length), m_Runs(runs) {}

    // 1, or MINI_ERR_NO_MEMORY.
    MRESULT Run() {
        try {
            Prepare();
            // The state and the index are locals, and each state function returns the state
            // that follows: the compiler then keeps both in registers and jumps from a state
            // straight to the next one instead of going through the switch for every step.
            MIniState state = MIniState::BetweenItems;
            uint32_t i = 0;
            const uint32_t length = m_Length;
            while (i < length) {
                switch (state) {
                case MIniState::BetweenItems:
                    state = BetweenItems(i);
                    break;
                case MIniState::SectionName:
                    state = SectionName(i);
                    break;
                case MIniState::SkipLine:
                case MIniState::Comment:
                    state = SkipLine(i);
                    break;
                case MIniState::KeyName:
                    state = KeyName(i);
                    break;
                case MIniState::Value:
                    state = Value(i);
                    break;
                }
            }
            // The closing CR and LF end any open line (a value running to the end is finished
            // there); the closing "[" gives the text after the last item to that item.
            if (state == MIniState::Value)
                FinishValue(m_Length);
            TakeGap(m_Length);
            FinishAppend();
        } catch (const std::bad_alloc&) {
            return MINI_ERR_NO_MEMORY;
        }
        m_Doc.m_TailSection = m_Section;
        m_Doc.m_TailKey = m_LastIsKey ? m_Key : kNone;
        return 1;
    }

  private:
    // Every key needs an "=" and every section a "[": room for all of them, with a little to
    // spare for writes, so that nothing is moved while parsing.
    void Prepare() {
        uint32_t equals = 0;
        uint32_t brackets = 0;
        CountMarks(m_Text, m_Length, equals, brackets);
        m_Doc.m_Keys.reserve(equals + 16);
        m_Doc.m_Sections.reserve(brackets + 4);
        m_Doc.m_SectionIndex.assign(NextPowerOfTwo(brackets + 1), kNone);
        m_KeyBuckets = NextPowerOfTwo(equals + 1);
        m_Run.Reset();
        // Until a section comes back, a repeated key can only be one of the current run's
        // keys; the whole key index waits for the first lookup.
        m_Doc.m_KeyIndexLive = false;
    }

    // The states: each reads from index i, moves i past what it took and returns the state that
    // reads on. One that meets the end of the text returns itself, i at the end.

    MINI_ALWAYS_INLINE MIniState BetweenItems(uint32_t& i) {
        const uint32_t at = i++;
        const unsigned char c = static_cast<unsigned char>(m_Text[at]);
        if (c == ' ' || c == '\t' || c == '\n')
            return MIniState::BetweenItems;
        if (c == '[') {
            TakeGap(at);
            return MIniState::SectionName;
        }
        if (c == ';')
            return MIniState::Comment;
        if (c == '\r')
            return MIniState::SkipLine;
        TakeGap(at);
        m_Start = at;
        m_Nul = c == '\0' ? at : kNone;
        return MIniState::KeyName;
    }

    // Skips the bytes blank accepts and marks where the run starts (a state is entered once
    // per run: it only comes back to itself at the end of the text). The index it stops at
    // (m_Length when the text ends first).
    template <typename Blank> uint32_t StartRun(uint32_t i, Blank blank) {
        while (blank(static_cast<unsigned char>(m_Text[i])))
            ++i;
        if (i == m_Length)
            return i;
        m_Start = i;
        m_Started = true;
        m_Nul = kNone;
        return i;
    }

    // A line that ends at i before its "]" or "=" defines nothing: on to its end.
    MINI_ALWAYS_INLINE MIniState NoItem(uint32_t& i) {
        return m_Text[i++] == '\r' ? MIniState::SkipLine : MIniState::BetweenItems;
    }

    MINI_ALWAYS_INLINE MIniState SectionName(uint32_t& i) {
        i = StartRun(i, IsBlank);
        if (i == m_Length)
            return MIniState::SectionName;
        i = ScanRun<kEndsSection>(m_Text, i, m_Nul);
        if (i == m_Length)
            return MIniState::SectionName;
        if (m_Text[i] != ']')
            return NoItem(i);
        const uint32_t run = std::min(i, m_Nul) - m_Start;
        const uint32_t stored = StoredLength(m_Text + m_Start, run);
        FinishAppend();
        m_ItemEnd = i + 1;
        m_LastIsKey = false;
        m_Section = m_Doc.FindSection(m_Text + m_Start, stored);
        if (m_Section == kNone) {
            m_Section = m_Doc.AddSection(m_Start, stored, false);
            if (IsCutRun(m_Text + m_Start, run, stored, m_Nul < i))
                m_Doc.Section(m_Section).m_Flags |= kLongName;
        } else {
            // A repeated header continues its section; its text goes after the section's last
            // item, where the keys that follow it will stand.
            if (!m_Doc.m_KeyIndexLive)
                m_Doc.BuildKeyIndex(m_KeyBuckets);
            const MIniSection& owner = m_Doc.Section(m_Section);
            if (owner.m_LastKey != kNone) {
                m_Key = owner.m_LastKey;
                m_LastIsKey = true;
                StartAppend(m_Doc.m_Keys[m_Key].m_Trail, m_Doc.m_Keys[m_Key].m_TrailLength);
            } else {
                StartAppend(owner.m_Trail, owner.m_TrailLength);
            }
        }
        m_Run.Reset();
        ++i;
        return MIniState::BetweenItems;
    }

    // A CR leads here from every state, and a comment also ends at its LF. Mostly the LF is the
    // next byte; the LF after the text ends the search at the latest.
    MINI_ALWAYS_INLINE MIniState SkipLine(uint32_t& i) {
        if (m_Text[i] != '\n')
            i = static_cast<uint32_t>(
                static_cast<const char*>(std::memchr(m_Text + i, '\n', m_Length + 1 - i)) - m_Text);
        if (i == m_Length)
            return MIniState::SkipLine;
        ++i;
        return MIniState::BetweenItems;
    }

    MINI_ALWAYS_INLINE MIniState KeyName(uint32_t& i) {
        i = ScanRun<kEndsKey>(m_Text, i, m_Nul);
        if (i == m_Length)
            return MIniState::KeyName;
        if (m_Text[i] != '=')
            return NoItem(i);
        const char* name = m_Text + m_Start;
        const uint32_t run = std::min(i, m_Nul) - m_Start;
        const uint32_t stored = StoredLength(name, run);
        const bool indexed = m_Doc.m_KeyIndexLive;
        const uint32_t hash = indexed ? 0 : HashName(name, stored);
        m_Key =
            indexed ? m_Doc.FindKey(m_Section, name, stored) : m_Run.Find(hash, [&](uint32_t k) {
                return m_Doc.m_Keys[k].m_NameLength == stored &&
                       SameName(m_Text + m_Doc.m_Keys[k].m_Name, name, stored);
            });
        m_KeyRepeated = m_Key != kNone;
        if (!m_KeyRepeated) {
            const uint8_t flags = IsCutRun(name, run, stored, m_Nul < i) ? kLongName : 0;
            if (indexed) {
                m_Key = m_Doc.AddKey(m_Section, m_Start, stored, false);
                m_Doc.m_Keys[m_Key].m_Flags |= flags;
            } else {
                // No key index to keep: only the node, and the run's own index.
                m_Key = m_Doc.AppendKey(m_Section, m_Start, stored, 0, 0, flags);
                m_Run.Add(hash, m_Key);
            }
        }
        m_Started = false;
        ++i;
        return MIniState::Value;
    }

    MINI_ALWAYS_INLINE MIniState Value(uint32_t& i) {
        // Only spaces: a TAB ends a value.
        i = StartRun(i, [](unsigned char c) { return c == ' '; });
        if (i == m_Length)
            return MIniState::Value;
        i = ScanRun<kEndsValue>(m_Text, i, m_Nul);
        if (i == m_Length)
            return MIniState::Value;
        FinishValue(i);
        const unsigned char c = static_cast<unsigned char>(m_Text[i++]);
        return c == '\r'  ? MIniState::SkipLine
               : c == ';' ? MIniState::Comment
                          : MIniState::BetweenItems;
    }

    MINI_ALWAYS_INLINE void FinishValue(uint32_t end) {
        FinishAppend();
        // All is read before the node is written: a byte stored through the node may alias
        // the parser's members, which would then be loaded again.
        const bool started = m_Started;
        const uint32_t start = started ? m_Start : 0;
        const uint32_t run = started ? std::min(end, m_Nul) - start : 0;
        const uint32_t stored = StoredLength(m_Text + start, run);
        const bool cut = IsCutRun(m_Text + start, run, stored, started && m_Nul < end);
        const bool repeated = m_KeyRepeated;
        m_ItemEnd = end;
        m_LastIsKey = true;
        MIniKey& key = m_Doc.m_Keys[m_Key];
        key.m_Value = start;
        key.m_ValueLength = static_cast<uint8_t>(stored);
        key.m_Flags = static_cast<uint8_t>((key.m_Flags & ~kLongValue) | (cut ? kLongValue : 0));
        // A repeated key's text goes after what its first occurrence holds.
        if (repeated)
            StartAppend(key.m_Trail, key.m_TrailLength);
        if (m_Runs)
            NoteRun(started ? start : end, end);
    }

    // Rare (asked for by the caller), so kept out of the states' loop. The names as the nodes
    // hold them: a repeated key and section under their first spelling.
    void NoteRun(uint32_t start, uint32_t end) {
        const MIniSection& section = m_Doc.Section(m_Section);
        const MIniKey& key = m_Doc.m_Keys[m_Key];
        m_Runs->push_back({std::string(m_Doc.Bytes(section.m_Name), section.m_NameLength),
                           std::string(m_Doc.Bytes(key.m_Name), key.m_NameLength), start,
                           end - start});
    }

    // The bytes from the end of the last item up to index become that item's trailing text
    // (called again as a line turns out to be no item: the gap only grows).
    void TakeGap(uint32_t index) {
        if (index <= m_ItemEnd)
            return;
        if (m_Appending) {
            m_AppendEnd = index;
            return;
        }
        if (m_LastIsKey) {
            m_Doc.m_Keys[m_Key].m_Trail = m_ItemEnd;
            m_Doc.m_Keys[m_Key].m_TrailLength = index - m_ItemEnd;
            return;
        }
        MIniSection& owner = m_Doc.Section(m_Section);
        owner.m_Trail = m_ItemEnd;
        owner.m_TrailLength = index - m_ItemEnd;
    }

    // The last item (m_LastIsKey, m_Key, m_Section) holds text already: the gap that follows
    // is added to it when the item is done, not put in its place.
    void StartAppend(MIniRef trail, uint32_t length) {
        if (length == 0)
            return;
        m_Appending = true;
        m_AppendBase = trail;
        m_AppendBaseLength = length;
        m_AppendEnd = m_ItemEnd;
        m_AppendKey = m_LastIsKey ? m_Key : kNone;
        m_AppendSection = m_Section;
    }

    void FinishAppend() {
        if (m_Appending)
            JoinAppend();
    }

    // Rare (repeated items only), so kept out of the states' loop.
    void JoinAppend() {
        m_Appending = false;
        const char* gap = m_Text + m_ItemEnd;
        uint32_t gapLength = m_AppendEnd - m_ItemEnd;
        // The repeated line goes: its indentation at the end of the earlier text, and its line
        // end at the start of the gap, where the earlier text ends a line.
        const char* base = m_Doc.Bytes(m_AppendBase);
        uint32_t baseLength = m_AppendBaseLength;
        const uint32_t unindented = WithoutTrailingBlanks(base, baseLength);
        if (unindented > 0 && base[unindented - 1] == '\n') {
            baseLength = unindented;
            const uint32_t lineEnd = gapLength >= 2 && gap[0] == '\r' && gap[1] == '\n' ? 2
                                     : gapLength >= 1 && gap[0] == '\n'                 ? 1
                                                                                        : 0;
            gap += lineEnd;
            gapLength -= lineEnd;
        }
        const MIniRef trail = gapLength == 0
                                  ? m_AppendBase
                                  : m_Doc.JoinText(m_AppendBase, baseLength, gap, gapLength);
        const uint32_t trailLength = baseLength + gapLength;
        if (m_AppendKey != kNone) {
            m_Doc.m_Keys[m_AppendKey].m_Trail = trail;
            m_Doc.m_Keys[m_AppendKey].m_TrailLength = trailLength;
            return;
        }
        MIniSection& owner = m_Doc.Section(m_AppendSection);
        owner.m_Trail = trail;
        owner.m_TrailLength = trailLength;
    }

    MIniFile& m_Doc;
    const char* const m_Text;
    const uint32_t m_Length;
    uint32_t m_ItemEnd = 0;     // just past the last completed item ("]", or the value's end)
    bool m_LastIsKey = false;   // the gap belongs to m_Key, else to m_Section
    uint32_t m_Section = 0;     // receives parsed keys; the root at first
    uint32_t m_Key = kNone;     // receives the parsed value
    bool m_KeyRepeated = false; // m_Key was there before its "="
    uint32_t m_Start = 0;       // first byte of the name or value being read
    bool m_Started = false;     // the value's run began (not when the text ends before it)
    uint32_t m_Nul = kNone;     // first NUL byte of the name or value being read
    uint32_t m_KeyBuckets = 0;
    RunIndex m_Run;
    // A repeated item's gap, added to its earlier text by FinishAppend.
    bool m_Appending = false;
    MIniRef m_AppendBase = 0;
    uint32_t m_AppendBaseLength = 0;
    uint32_t m_AppendEnd = 0;
    uint32_t m_AppendKey = kNone; // the item: this key, or (kNone) m_AppendSection
    uint32_t m_AppendSection = 0;
    std::vector<MIniValueRun>* const m_Runs; // null: key lines are not listed
};

MRESULT MIniFile::Parse(std::vector<MIniValueRun>* runs) {
    return Parser(*this, m_Text.get(), m_TextLength, runs).Run();
}
