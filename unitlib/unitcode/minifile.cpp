// INI document: byte-level parser, name indexes, edits and the all-or-nothing save.
#include "minifile.h"

#include "munit.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MINI_SSE2 1
#endif

namespace {
MObject* CreateMIniFile() {
    return new (std::nothrow) MIniFile;
}

const MErrorEntry s_IniErrors[] = {
    {0xA0000046u, "MIniFile", "解析INI文件发生错误[无效的内部状态]"},
    {0xA0000047u, "MIniFile", "解析INI文件发生错误[没有足够的内存可以分配]"},
    {0xA0000048u, "MIniFile", "解析INI文件发生错误[文件长度小于等于0]"},
    {0xA0000049u, "MIniFile", "保存INI文件发生错误[文件为只读，不能写入]"},
    MERROR_TABLE_END,
};

MIniStage* s_Stage = nullptr;

// 2^32 divided by the golden ratio: multiplying by it spreads consecutive numbers over all bits.
constexpr uint32_t kGoldenRatio32 = 0x9E3779B1u;
constexpr uint32_t kMaxName = 255;    // names and values keep at most this many bytes
constexpr uint32_t kTextPadding = 16; // LF bytes after the loaded text, see ScanRun
// Sections of up to this many keys are searched along their own list, which stays in the cache
// (reads in file order walk the same few nodes); only a larger one needs the key index.
constexpr uint32_t kListedKeys = 32;

#ifdef _WIN32
constexpr uint32_t kDiskFull = 112; // ERROR_DISK_FULL
#else
constexpr uint32_t kDiskFull = ENOSPC;
#endif

inline bool IsBlank(unsigned char c) {
    return c == ' ' || c == '\t';
}

// Names are compared and hashed eight bytes at a time: every lookup and every parsed key
// does it.

// Eight bytes with the ASCII letters A to Z folded onto a to z, each byte on its own (a byte
// from 0x80 up never changes), so the second byte of a GBK character is folded too.
inline uint64_t FoldWord(uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const uint64_t low = word & ~kHigh;
    const uint64_t fromA = low + kOnes * (0x80 - 'A'); // high bit set where low >= "A"
    const uint64_t pastZ = low + kOnes * (0x7F - 'Z'); // high bit set where low > "Z"
    return word | (((fromA & ~pastZ & ~word) & kHigh) >> 2);
}

template <typename Word> inline uint64_t Load(const char* bytes) {
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The end of a name that the whole words before it leave over: its last eight bytes when it
// has that many (some of them compared already), else all its bytes gathered into one word.
inline uint64_t TailWord(const char* name, uint32_t length) {
    if (length >= 8)
        return Load<uint64_t>(name + length - 8);
    uint64_t word = 0;
    if (length & 4)
        word = Load<uint32_t>(name + (length & 3));
    if (length & 2)
        word = (word << 16) | Load<uint16_t>(name + (length & 1));
    if (length & 1)
        word = (word << 8) | static_cast<unsigned char>(name[0]);
    return word;
}

// The first and the last sizeof(Word) bytes of a run of Word to 2 * sizeof(Word) bytes.
template <typename Word> inline void CopyEnds(char* to, const char* from, size_t length) {
    Word first;
    Word last;
    std::memcpy(&first, from, sizeof first);
    std::memcpy(&last, from + length - sizeof last, sizeof last);
    std::memcpy(to, &first, sizeof first);
    std::memcpy(to + length - sizeof last, &last, sizeof last);
}

// Copies a run of bytes. Most runs are a few bytes (names, " = ", values, line ends), where a
// string instruction or a library call costs more than the copy itself.
inline void CopyRun(char* to, const char* from, size_t length) {
    if (length > 16)
        std::memcpy(to, from, length);
    else if (length >= 8)
        CopyEnds<uint64_t>(to, from, length);
    else if (length >= 4)
        CopyEnds<uint32_t>(to, from, length);
    else if (length >= 2)
        CopyEnds<uint16_t>(to, from, length);
    else if (length == 1)
        *to = *from;
}

// Names match byte for byte with only the ASCII letters folded, the second byte of a GBK
// character included.
bool SameName(const char* a, const char* b, uint32_t length) {
    uint32_t i = 0;
    for (; i + 8 <= length; i += 8) {
        const uint64_t x = Load<uint64_t>(a + i);
        const uint64_t y = Load<uint64_t>(b + i);
        if (x != y && FoldWord(x) != FoldWord(y))
            return false;
    }
    if (i == length)
        return true;
    const uint64_t x = TailWord(a, length);
    const uint64_t y = TailWord(b, length);
    return x == y || FoldWord(x) == FoldWord(y);
}

uint32_t HashName(const char* name, uint32_t length) {
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    uint64_t hash = length;
    uint32_t i = 0;
    for (; i + 8 <= length; i += 8)
        hash = (hash ^ FoldWord(Load<uint64_t>(name + i))) * kMultiplier;
    if (i < length)
        hash = (hash ^ FoldWord(TailWord(name, length))) * kMultiplier;
    // The high half depends on every byte; the buckets take the low bits.
    return static_cast<uint32_t>(hash >> 32) ^ static_cast<uint32_t>(hash);
}

uint32_t KeyHash(uint32_t section, uint32_t nameHash) {
    uint32_t hash = nameHash ^ (section * kGoldenRatio32);
    return hash ^ (hash >> 15);
}

// Length of an accumulated name or value as stored: at most 255 bytes, without trailing
// blanks. length already ends at the run's first NUL byte, if it has one.
uint32_t StoredLength(const char* text, uint32_t length) {
    length = std::min(length, kMaxName);
    while (length > 0 && IsBlank(static_cast<unsigned char>(text[length - 1])))
        --length;
    return length;
}

// The bytes that end the parser's runs: a section name, a key name, a value. A NUL byte ends
// the stored name or value but not the run, so the scans stop at it and go on.
constexpr unsigned char kEndsSection = 1;
constexpr unsigned char kEndsKey = 2;
constexpr unsigned char kEndsValue = 4;

#ifdef MINI_SSE2
inline uint32_t LowestBit(uint32_t mask) {
#if defined(__GNUC__)
    return static_cast<uint32_t>(__builtin_ctz(mask));
#else
    uint32_t bit = 0;
    for (; !(mask & 1u); mask >>= 1)
        ++bit;
    return bit;
#endif
}
#else
struct ByteClasses {
    unsigned char of[256];
    constexpr ByteClasses() : of{} {
        of[0] = of['\r'] = of['\n'] = kEndsSection | kEndsKey | kEndsValue;
        of[']'] |= kEndsSection;
        of['='] |= kEndsKey;
        of['\t'] |= kEndsValue;
        of[';'] |= kEndsValue;
    }
};
constexpr ByteClasses kByteClasses;
#endif

// Index of the first byte from i that ends a run of kind Ends; nul becomes the index of the
// first NUL byte passed on the way unless it holds an earlier one. The loaded text is followed
// by kTextPadding LF bytes, so the scan needs no bound and may read sixteen bytes at a time.
template <unsigned char Ends> uint32_t ScanRun(const char* text, uint32_t i, uint32_t& nul) {
    for (;;) {
#ifdef MINI_SSE2
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_setzero_si128()),
                                    _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r')),
                                                 _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n'))));
        if (Ends & kEndsSection)
            ends = _mm_or_si128(ends, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(']')));
        if (Ends & kEndsKey)
            ends = _mm_or_si128(ends, _mm_cmpeq_epi8(chunk, _mm_set1_epi8('=')));
        if (Ends & kEndsValue)
            ends = _mm_or_si128(ends, _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\t')),
                                                   _mm_cmpeq_epi8(chunk, _mm_set1_epi8(';'))));
        const uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(ends));
        if (mask == 0) {
            i += 16;
            continue;
        }
        i += LowestBit(mask);
#else
        while (!(kByteClasses.of[static_cast<unsigned char>(text[i])] & Ends))
            ++i;
#endif
        if (text[i] != '\0')
            return i;
        nul = std::min(nul, i);
        ++i;
    }
}

// Counts the bytes "=" and "[" of the text: every key needs an "=" and every section a "[".
// Sixteen bytes at a time where the architecture has SSE2.
void CountMarks(const char* text, uint32_t length, uint32_t& equals, uint32_t& brackets) {
    equals = 0;
    brackets = 0;
    uint32_t i = 0;
#ifdef MINI_SSE2
    const __m128i zero = _mm_setzero_si128();
    auto total = [&](__m128i counts) {
        const __m128i halves = _mm_sad_epu8(counts, zero);
        return static_cast<uint32_t>(_mm_cvtsi128_si32(halves) +
                                     _mm_cvtsi128_si32(_mm_srli_si128(halves, 8)));
    };
    while (length - i >= 16) {
        // Each byte lane counts at most 255 matches before the lanes are added up.
        __m128i equalCounts = zero;
        __m128i bracketCounts = zero;
        for (int round = 0; round < 255 && length - i >= 16; ++round, i += 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
            equalCounts = _mm_sub_epi8(equalCounts, _mm_cmpeq_epi8(chunk, _mm_set1_epi8('=')));
            bracketCounts = _mm_sub_epi8(bracketCounts, _mm_cmpeq_epi8(chunk, _mm_set1_epi8('[')));
        }
        equals += total(equalCounts);
        brackets += total(bracketCounts);
    }
#endif
    for (; i < length; ++i) {
        equals += text[i] == '=';
        brackets += text[i] == '[';
    }
}

// A name or value given by a caller: its first 255 bytes.
uint32_t ArgumentLength(const MString& text) {
    return std::min(static_cast<uint32_t>(text.GetLength()), kMaxName);
}

uint32_t NextPowerOfTwo(uint32_t value) {
    uint32_t size = 16;
    while (size < value && size < 0x40000000u)
        size <<= 1;
    return size;
}

// The keys of the section being parsed, by name hash: a small table that stays in the cache,
// so that a repeated key is found without the document's whole key index. Each slot holds
// the name hash in its high half and the key index in its low half.
class RunIndex {
  public:
    static constexpr uint64_t kEmpty = ~uint64_t(0);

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
        return 0xFFFFFFFFu;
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

MClassInfo MIniFile::s_ClassInfo MUNIT_INIT(MUNIT_MINIFILE_CLASS)("MIniFile", sizeof(MIniFile),
                                                                  CreateMIniFile,
                                                                  &MFile::s_ClassInfo);
static MErrorTable s_IniTable MUNIT_INIT(MUNIT_MINIFILE_TABLE)(s_IniErrors);

MIniFile::MIniFile()
    : m_Root{0, 0, 0, kNone, kNone, kNone, 0}, m_KeyIndexLive(true), m_TextLength(0),
      m_TailSection(kNone), m_TailKey(kNone), m_Modified(false) {}

MIniFile::~MIniFile() {
    Close();
}

MClassInfo* MIniFile::GetClassInfo() const {
    return &s_ClassInfo;
}

bool MIniFile::IsModified() const {
    return m_Modified;
}

const char* MIniFile::GetPath() const {
    return m_Path.c_str();
}

MIniFile::MIniSection& MIniFile::Section(uint32_t index) {
    return index == 0 ? m_Root : m_Sections[index - 1];
}

// Never null, also for an empty run of a document without text or arena.
const char* MIniFile::Bytes(MIniRef ref) const {
    if (ref & kArena)
        return m_Arena.empty() ? "" : m_Arena.data() + (ref & ~kArena);
    return m_Text ? m_Text.get() + ref : "";
}

MIniFile::MIniRef MIniFile::AddText(const char* text, uint32_t length) {
    MIniRef ref = kArena | static_cast<uint32_t>(m_Arena.size());
    m_Arena.insert(m_Arena.end(), text, text + length);
    return ref;
}

uint32_t MIniFile::FindSection(const char* name, uint32_t length) const {
    if (length == 0)
        return 0; // the root; no other section can have the empty name
    if (m_SectionIndex.empty())
        return kNone;
    uint32_t mask = static_cast<uint32_t>(m_SectionIndex.size()) - 1;
    for (uint32_t i = m_SectionIndex[HashName(name, length) & mask]; i != kNone;) {
        const MIniSection& section = m_Sections[i - 1];
        if (section.m_NameLength == length && SameName(Bytes(section.m_Name), name, length))
            return i;
        i = section.m_HashNext;
    }
    return kNone;
}

uint32_t MIniFile::FindKey(uint32_t section, const char* name, uint32_t length) {
    // A small section is searched along its list: no index needs building, and the nodes are
    // few and next to each other.
    uint32_t listed = 0;
    for (uint32_t i = Section(section).m_FirstKey; i != kNone; i = m_Keys[i].m_Next) {
        if (listed++ == kListedKeys)
            break;
        const MIniKey& key = m_Keys[i];
        if (key.m_NameLength == length && SameName(Bytes(key.m_Name), name, length))
            return i;
    }
    if (listed <= kListedKeys)
        return kNone;
    if (!m_KeyIndexLive) {
        try {
            BuildKeyIndex(NextPowerOfTwo(static_cast<uint32_t>(m_Keys.size()) + 1));
        } catch (const std::bad_alloc&) {
            // No room for the index: the section's own keys are still there to walk.
            for (uint32_t i = Section(section).m_FirstKey; i != kNone; i = m_Keys[i].m_Next) {
                const MIniKey& key = m_Keys[i];
                if (key.m_NameLength == length && SameName(Bytes(key.m_Name), name, length))
                    return i;
            }
            return kNone;
        }
    }
    if (m_KeyIndex.empty())
        return kNone;
    uint32_t mask = static_cast<uint32_t>(m_KeyIndex.size()) - 1;
    for (uint32_t i = m_KeyIndex[KeyHash(section, HashName(name, length)) & mask]; i != kNone;) {
        const MIniKey& key = m_Keys[i];
        if (key.m_Section == section && key.m_NameLength == length &&
            SameName(Bytes(key.m_Name), name, length))
            return i;
        i = key.m_HashNext;
    }
    return kNone;
}

// Doubles the section index once it holds as many sections as buckets, before a section is
// added, so that a failed allocation leaves the document unchanged.
void MIniFile::GrowSectionIndex() {
    uint32_t count = static_cast<uint32_t>(m_Sections.size()) + 1;
    if (count < m_SectionIndex.size())
        return;
    std::vector<uint32_t> grown(NextPowerOfTwo(count * 2), kNone);
    uint32_t mask = static_cast<uint32_t>(grown.size()) - 1;
    for (uint32_t i = 1; i <= m_Sections.size(); ++i) {
        MIniSection& section = m_Sections[i - 1];
        uint32_t& head = grown[HashName(Bytes(section.m_Name), section.m_NameLength) & mask];
        section.m_HashNext = head;
        head = i;
    }
    m_SectionIndex.swap(grown);
}

// Indexes every key anew in the given number of buckets (a power of two). May throw
// bad_alloc, leaving the index as it was.
void MIniFile::BuildKeyIndex(uint32_t buckets) {
    std::vector<uint32_t> index(buckets, kNone);
    uint32_t mask = buckets - 1;
    for (uint32_t i = 0; i < m_Keys.size(); ++i) {
        MIniKey& key = m_Keys[i];
        uint32_t& head =
            index[KeyHash(key.m_Section, HashName(Bytes(key.m_Name), key.m_NameLength)) & mask];
        key.m_HashNext = head;
        head = i;
    }
    m_KeyIndex.swap(index);
    m_KeyIndexLive = true;
}

// Appends a section at the end of the list. A written one ends in CR LF. May throw bad_alloc,
// leaving the document as it was.
uint32_t MIniFile::AddSection(MIniRef name, uint32_t length, bool written) {
    GrowSectionIndex();
    MIniSection section{name, 0, 0, kNone, kNone, kNone, static_cast<uint8_t>(length)};
    if (written) {
        section.m_Trail = AddText("\r\n", 2);
        section.m_TrailLength = 2;
    }
    m_Sections.push_back(section);
    uint32_t index = static_cast<uint32_t>(m_Sections.size());
    uint32_t& head = m_SectionIndex[HashName(Bytes(name), length) & (m_SectionIndex.size() - 1)];
    m_Sections.back().m_HashNext = head;
    head = index;
    return index;
}

// Appends a key after the section's last key, with an empty value. A written one ends in
// CR LF. May throw bad_alloc, leaving the document as it was.
uint32_t MIniFile::AddKey(uint32_t section, MIniRef name, uint32_t length, bool written) {
    if (m_KeyIndexLive && m_Keys.size() + 1 > m_KeyIndex.size())
        BuildKeyIndex(NextPowerOfTwo(2 * (static_cast<uint32_t>(m_Keys.size()) + 1)));
    const MIniRef trail = written ? AddText("\r\n", 2) : 0;
    // Filled in place: a node built aside and copied in stalls the parser on its partial
    // writes.
    m_Keys.emplace_back();
    MIniKey& added = m_Keys.back();
    added.m_Name = name;
    added.m_Trail = trail;
    added.m_TrailLength = written ? 2 : 0;
    added.m_Next = kNone;
    added.m_HashNext = kNone;
    added.m_Section = section;
    added.m_NameLength = static_cast<uint8_t>(length);
    uint32_t index = static_cast<uint32_t>(m_Keys.size()) - 1;
    if (m_KeyIndexLive) {
        uint32_t& head =
            m_KeyIndex[KeyHash(section, HashName(Bytes(name), length)) & (m_KeyIndex.size() - 1)];
        m_Keys.back().m_HashNext = head;
        head = index;
    }
    MIniSection& owner = Section(section);
    if (owner.m_LastKey == kNone)
        owner.m_FirstKey = index;
    else
        m_Keys[owner.m_LastKey].m_Next = index;
    owner.m_LastKey = index;
    return index;
}

// Releases everything but the root and the path; the modified flag stays.
void MIniFile::Reset() {
    m_Root = MIniSection{0, 0, 0, kNone, kNone, kNone, 0};
    std::vector<MIniSection>().swap(m_Sections);
    std::vector<MIniKey>().swap(m_Keys);
    std::vector<uint32_t>().swap(m_SectionIndex);
    std::vector<uint32_t>().swap(m_KeyIndex);
    m_KeyIndexLive = true;
    std::vector<char>().swap(m_Arena);
    m_Text.reset();
    m_TextLength = 0;
    m_TailSection = kNone;
    m_TailKey = kNone;
}

void MIniFile::Clear() {
    Reset();
}

MRESULT MIniFile::New(MString path) {
    Reset();
    m_Modified = false;
    try {
        m_Path = path.c_str();
    } catch (const std::bad_alloc&) {
        m_Path.clear();
        return MINI_ERR_NO_MEMORY;
    }
    return 1;
}

MRESULT MIniFile::Open(MString path) {
    std::unique_ptr<char[]> text;
    MRESULT size = 0;
    const std::string* staged = nullptr;
    if (s_Stage) {
        auto found = s_Stage->m_Files.find(path.c_str());
        if (found != s_Stage->m_Files.end())
            staged = &found->second;
    }
    if (staged) {
        if (staged->size() > static_cast<size_t>(INT32_MAX))
            return MINI_ERR_FILE_SIZE;
        size = static_cast<MRESULT>(staged->size());
        if (size == 0)
            return New(path);
        text.reset(new (std::nothrow) char[static_cast<size_t>(size) + kTextPadding]);
        if (!text)
            return MINI_ERR_NO_MEMORY;
        std::memcpy(text.get(), staged->data(), staged->size());
        std::memset(text.get() + size, '\n', kTextPadding);
    } else {
        MRESULT opened = MFile::Open(path, MFILE_READ | MFILE_SHARE_READ | MFILE_SHARE_WRITE);
        if (opened < 0)
            return opened;
        size = Seek(0, MFILE_END);
        if (size < 0) {
            MFile::Close();
            return MINI_ERR_FILE_SIZE;
        }
        if (size == 0) {
            MFile::Close();
            return New(path);
        }
        text.reset(new (std::nothrow) char[static_cast<size_t>(size) + kTextPadding]);
        if (!text) {
            MFile::Close();
            return MINI_ERR_NO_MEMORY;
        }
        std::memset(text.get() + size, '\n', kTextPadding);
        MRESULT read = Seek(0, MFILE_BEGIN);
        if (read >= 0)
            read = Read(text.get(), size);
        MFile::Close();
        if (read < 0)
            return read;
        // The file shrank after it was measured: what was read is not the file, and the
        // document keeps what it held.
        if (read != size)
            return MINI_ERR_FILE_SIZE;
    }

    Reset();
    m_Modified = false;
    m_Path.clear();
    m_Text = std::move(text);
    m_TextLength = static_cast<uint32_t>(size);
    MRESULT result = Parse();
    if (result < 0)
        return result;
    try {
        m_Path = path.c_str();
    } catch (const std::bad_alloc&) {
        return MINI_ERR_NO_MEMORY;
    }
    return 1;
}

// One pass over the text by the parser's states, then the closing bytes CR, LF, "[":
//   0 between items, 1 section name, 2 skip to the line end, 3 key name, 4 value, 5 comment.
// Verbatim bytes between items (the gap) belong to the item before them. Names and values are
// runs of the text, so each state scans its run instead of collecting byte by byte.
MRESULT MIniFile::Parse() {
    const char* text = m_Text.get(); // followed by kTextPadding LF bytes
    const uint32_t length = m_TextLength;

    RunIndex run;
    uint32_t keyBuckets = 0;
    try {
        // Every key needs an "=" and every section a "[": enough room for all of them, with a
        // little to spare for writes, so that nothing is moved while parsing.
        uint32_t equals = 0;
        uint32_t brackets = 0;
        CountMarks(text, length, equals, brackets);
        m_Keys.reserve(equals + 16);
        m_Sections.reserve(brackets + 4);
        m_SectionIndex.assign(NextPowerOfTwo(brackets + 1), kNone);
        keyBuckets = NextPowerOfTwo(equals + 1);
        run.Reset();
    } catch (const std::bad_alloc&) {
        return MINI_ERR_NO_MEMORY;
    }
    // Until a section comes back, a repeated key can only be one of the current run's keys;
    // the whole key index waits for the first lookup.
    m_KeyIndexLive = false;

    int state = 0;
    uint32_t itemEnd = 0;
    bool lastIsKey = false;
    uint32_t section = 0;
    uint32_t key = kNone;
    uint32_t start = 0; // first byte of the name or value being read
    bool started = false;
    uint32_t nul = kNone; // first NUL byte of the name or value being read

    // The bytes from the end of the last item up to index become that item's trailing text.
    auto takeGap = [&](uint32_t index) {
        if (index <= itemEnd)
            return;
        if (lastIsKey) {
            m_Keys[key].m_Trail = itemEnd;
            m_Keys[key].m_TrailLength = index - itemEnd;
        } else {
            MIniSection& owner = Section(section);
            owner.m_Trail = itemEnd;
            owner.m_TrailLength = index - itemEnd;
        }
    };
    auto finishValue = [&](uint32_t end) {
        uint32_t stored = started ? StoredLength(text + start, std::min(end, nul) - start) : 0;
        m_Keys[key].m_Value = started ? start : 0;
        m_Keys[key].m_ValueLength = static_cast<uint8_t>(stored);
        itemEnd = end;
        lastIsKey = true;
    };

    try {
        uint32_t i = 0;
        while (i < length) {
            switch (state) {
            case 0: {
                unsigned char c = static_cast<unsigned char>(text[i]);
                if (c == ' ' || c == '\t' || c == '\n') {
                    ++i;
                } else if (c == '[') {
                    takeGap(i);
                    started = false;
                    state = 1;
                    ++i;
                } else if (c == ';') {
                    state = 5;
                    ++i;
                } else if (c == '\r') {
                    state = 2;
                    ++i;
                } else {
                    takeGap(i);
                    start = i;
                    started = true;
                    nul = c == '\0' ? i : kNone;
                    state = 3;
                    ++i;
                }
                break;
            }
            case 1: {
                if (!started) {
                    while (IsBlank(static_cast<unsigned char>(text[i])))
                        ++i;
                    if (i == length)
                        break;
                    start = i;
                    started = true;
                    nul = kNone;
                }
                i = ScanRun<kEndsSection>(text, i, nul);
                if (i == length)
                    break;
                if (text[i] == ']') {
                    uint32_t stored = StoredLength(text + start, std::min(i, nul) - start);
                    itemEnd = i + 1;
                    lastIsKey = false;
                    section = FindSection(text + start, stored);
                    if (section == kNone)
                        section = AddSection(start, stored, false);
                    else if (!m_KeyIndexLive)
                        BuildKeyIndex(keyBuckets);
                    run.Reset();
                    state = 0;
                } else {
                    state = text[i] == '\r' ? 2 : 0; // no "]": the line is no header
                }
                ++i;
                break;
            }
            case 2:
            case 5: {
                // A comment's CR only leads to state 2, which also skips to the LF. Mostly the
                // LF is the next byte; the LF after the text ends the search at the latest.
                if (text[i] != '\n')
                    i = static_cast<uint32_t>(
                        static_cast<const char*>(std::memchr(text + i, '\n', length + 1 - i)) -
                        text);
                if (i == length)
                    break;
                ++i;
                state = 0;
                break;
            }
            case 3: {
                i = ScanRun<kEndsKey>(text, i, nul);
                if (i == length)
                    break;
                if (text[i] == '=') {
                    const char* name = text + start;
                    uint32_t stored = StoredLength(name, std::min(i, nul) - start);
                    if (m_KeyIndexLive) {
                        key = FindKey(section, name, stored);
                        if (key == kNone)
                            key = AddKey(section, start, stored, false);
                    } else {
                        uint32_t hash = HashName(name, stored);
                        key = run.Find(hash, [&](uint32_t k) {
                            return m_Keys[k].m_NameLength == stored &&
                                   SameName(text + m_Keys[k].m_Name, name, stored);
                        });
                        if (key == kNone) {
                            key = AddKey(section, start, stored, false);
                            run.Add(hash, key);
                        }
                    }
                    started = false;
                    state = 4;
                } else {
                    state = text[i] == '\r' ? 2 : 0; // no "=": the line defines nothing
                }
                ++i;
                break;
            }
            case 4: {
                if (!started) {
                    while (text[i] == ' ')
                        ++i;
                    if (i == length)
                        break;
                    start = i;
                    started = true;
                    nul = kNone;
                }
                i = ScanRun<kEndsValue>(text, i, nul);
                if (i == length)
                    break;
                const unsigned char c = static_cast<unsigned char>(text[i]);
                finishValue(i);
                state = c == '\r' ? 2 : c == ';' ? 5 : 0;
                ++i;
                break;
            }
            }
        }
        // The closing CR and LF end any open line (a value running to the end is finished
        // there); the closing "[" gives the text after the last item to that item.
        if (state == 4)
            finishValue(length);
        takeGap(length);
    } catch (const std::bad_alloc&) {
        return MINI_ERR_NO_MEMORY;
    }
    m_TailSection = section;
    m_TailKey = lastIsKey ? key : kNone;
    return 1;
}

MString MIniFile::ReadString(MString section, MString key, MString def) {
    uint32_t found = FindSection(section.c_str(), ArgumentLength(section));
    if (found == kNone)
        return def;
    found = FindKey(found, key.c_str(), ArgumentLength(key));
    if (found == kNone)
        return def;
    const MIniKey& entry = m_Keys[found];
    char value[kMaxName + 1];
    CopyRun(value, Bytes(entry.m_Value), entry.m_ValueLength);
    value[entry.m_ValueLength] = '\0';
    return MString(value);
}

int32_t MIniFile::ReadInteger(MString section, MString key, int32_t def) {
    MString text;
    text.Format("%d", def);
    text = ReadString(section, key, text);
    // strtol's rule, base 10, saturating at the 32-bit limits (long may be wider).
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.c_str());
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1;
    }
    if (negative)
        return static_cast<int32_t>(-value);
    return static_cast<int32_t>(std::min(value, int64_t(INT32_MAX)));
}

MRESULT MIniFile::WriteString(MString section, MString key, MString value) {
    const uint32_t sectionLength = ArgumentLength(section);
    const uint32_t keyLength = ArgumentLength(key);
    const uint32_t valueLength = ArgumentLength(value);
    try {
        uint32_t owner = FindSection(section.c_str(), sectionLength);
        if (owner == kNone)
            owner = AddSection(AddText(section.c_str(), sectionLength), sectionLength, true);
        m_Modified = true;
        uint32_t found = FindKey(owner, key.c_str(), keyLength);
        if (found == kNone)
            found = AddKey(owner, AddText(key.c_str(), keyLength), keyLength, true);
        MIniKey& entry = m_Keys[found];
        if (entry.m_ValueLength == valueLength &&
            std::memcmp(Bytes(entry.m_Value), value.c_str(), valueLength) == 0)
            return 1;
        if ((entry.m_Value & kArena) && entry.m_ValueLength >= valueLength) {
            // The old value was written here and nothing else refers to it: reuse its room.
            std::memcpy(m_Arena.data() + (entry.m_Value & ~kArena), value.c_str(), valueLength);
        } else {
            MIniRef ref = AddText(value.c_str(), valueLength);
            m_Keys[found].m_Value = ref;
        }
        m_Keys[found].m_ValueLength = static_cast<uint8_t>(valueLength);
    } catch (const std::bad_alloc&) {
        return MINI_ERR_NO_MEMORY;
    }
    return 1;
}

MRESULT MIniFile::WriteInteger(MString section, MString key, int32_t value) {
    MString text;
    text.Format("%d", value);
    return WriteString(section, key, text);
}

// The bytes of a save, built in one block before anything is written: they are compared with
// the file first, and written with one call. An allocation failure is remembered; later output
// is dropped.
class MIniFile::TextBuffer {
  public:
    explicit TextBuffer(size_t expected) { Grow(std::max<size_t>(expected, 64)); }

    void Put(const char* data, size_t length) {
        if (length == 0)
            return;
        if (length > m_Capacity - m_Size && !Grow(m_Size + length))
            return;
        CopyRun(m_Bytes.get() + m_Size, data, length);
        m_Size += length;
    }
    void Put(char c) { Put(&c, 1); }
    // The last byte put, 0 before the first (a NUL byte put is 0 too: see Started).
    char Last() const { return m_Size > 0 ? m_Bytes[m_Size - 1] : 0; }
    // Whether anything was put.
    bool Started() const { return m_Size > 0; }
    bool Failed() const { return m_Failed; }
    const char* Data() const { return m_Bytes.get(); }
    size_t Size() const { return m_Size; }

  private:
    bool Grow(size_t needed) {
        if (m_Failed)
            return false;
        const size_t capacity = std::max(needed, 2 * m_Capacity);
        std::unique_ptr<char[]> grown(new (std::nothrow) char[capacity]);
        if (!grown) {
            m_Failed = true;
            return false;
        }
        if (m_Size > 0)
            std::memcpy(grown.get(), m_Bytes.get(), m_Size);
        m_Bytes = std::move(grown);
        m_Capacity = capacity;
        return true;
    }

    std::unique_ptr<char[]> m_Bytes;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
    bool m_Failed = false;
};

namespace {
// Writes every byte at the file's position. 1, or the code of the first failed write (a write
// that makes no progress is a full disk).
MRESULT WriteAll(MFile& file, const char* data, size_t size) {
    while (size > 0) {
        const int32_t part = static_cast<int32_t>(std::min<size_t>(size, 1u << 30));
        const MRESULT written = file.Write(data, part);
        if (written < 0)
            return written;
        if (written == 0)
            return MSystemError(kDiskFull);
        data += written;
        size -= static_cast<size_t>(written);
    }
    return 1;
}
} // namespace

// Renders the document's text: every section in list order with its header (not the root's)
// and its trailing text, then its keys, each key line followed by its trailing text. An item
// created by a write, and any item written after the bytes that ended the loaded file, starts
// on a line of its own even when the bytes before it end without a line break. 1, or
// MINI_ERR_NO_MEMORY.
MRESULT MIniFile::RenderDocument(TextBuffer& out) const {
    bool afterTail = false;
    auto startLine = [&](bool written) {
        if ((written || afterTail) && out.Started() && out.Last() != '\n')
            out.Put(out.Last() == '\r' ? "\n" : "\r\n", out.Last() == '\r' ? 1 : 2);
        afterTail = false;
    };
    for (uint32_t s = 0; s <= m_Sections.size(); ++s) {
        const MIniSection& section = s == 0 ? m_Root : m_Sections[s - 1];
        if (s != 0) {
            startLine((section.m_Trail & kArena) != 0);
            out.Put('[');
            out.Put(Bytes(section.m_Name), section.m_NameLength);
            out.Put(']');
        }
        out.Put(Bytes(section.m_Trail), section.m_TrailLength);
        if (s == m_TailSection && m_TailKey == kNone)
            afterTail = true;
        for (uint32_t k = section.m_FirstKey; k != kNone; k = m_Keys[k].m_Next) {
            const MIniKey& key = m_Keys[k];
            startLine((key.m_Trail & kArena) != 0);
            out.Put(Bytes(key.m_Name), key.m_NameLength);
            out.Put(" = ", 3);
            out.Put(Bytes(key.m_Value), key.m_ValueLength);
            out.Put(Bytes(key.m_Trail), key.m_TrailLength);
            if (k == m_TailKey)
                afterTail = true;
        }
    }
    return out.Failed() ? MINI_ERR_NO_MEMORY : 1;
}

// Whether the file holds exactly these bytes. Read in blocks, stopping at the first difference;
// any failure to read counts as a difference (the save then writes and reports what fails).
bool MIniFile::FileHolds(const char* bytes, size_t size) {
    const MString target(m_Path.c_str());
    if (MFile::Open(target, MFILE_READ | MFILE_SHARE_READ | MFILE_SHARE_WRITE) < 0)
        return false;
    bool same = Seek(0, MFILE_END) == static_cast<MRESULT>(size) && Seek(0, MFILE_BEGIN) == 0;
    const size_t block = std::min<size_t>(size, 64 * 1024);
    std::unique_ptr<char[]> buffer(same && block > 0 ? new (std::nothrow) char[block] : nullptr);
    if (block > 0 && !buffer)
        same = false;
    for (size_t done = 0; same && done < size;) {
        const size_t part = std::min(block, size - done);
        same = Read(buffer.get(), static_cast<int32_t>(part)) == static_cast<MRESULT>(part) &&
               std::memcmp(buffer.get(), bytes + done, part) == 0;
        done += part;
    }
    MFile::Close();
    return same;
}

// Writes the document to a new file beside its file and renames it over that file, so the
// file holds either its old or its new content, never a part. 1 when done; 0 when this way is
// not open here (no temporary file can be made, the file's owner or permissions cannot be
// carried over, the rename is refused); a negative code when writing failed, or when the
// renamed file could not be made durable. The temporary file is gone afterwards in every case.
MRESULT MIniFile::SaveReplacing(const char* bytes, size_t size) {
    // Tags differ between saves of one process by the sequence; the process id in the name
    // keeps processes apart. The clock is read once: on some systems reading it is a system
    // call.
    static uint32_t s_Sequence =
        static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const MString target(m_Path.c_str());
    std::string temporary;
    bool created = false;
    for (int attempt = 0; attempt < 16 && !created; ++attempt) {
        temporary = TemporaryPath(m_Path, ++s_Sequence * kGoldenRatio32);
        if (Create(temporary.c_str()) >= 0)
            created = true;
        else if (!Exists(temporary.c_str()))
            return 0; // no file can be made there (a read-only directory, say)
    }
    if (!created)
        return 0;

    MRESULT result = WriteAll(*this, bytes, size);
    if (result >= 0)
        result = Flush();
    // A missing target has no bits to carry over; asked only when the copy fails, since a
    // system call costs as much as writing a small file.
    if (result >= 0 && CopyPermissionsFrom(target) < 0 && Exists(target))
        result = 0;
    MFile::Close();
    if (result > 0 && Replace(temporary.c_str(), target) < 0)
        result = 0;
    if (result <= 0) {
        Delete(temporary.c_str());
        return result;
    }
    return FlushDirectoryOf(target);
}

// The file rewritten where it stands: for a file another process holds open so that it cannot
// be replaced. Rewriting in place is not one step, so the old bytes are read first and put back
// when a step fails after writing began, and a file created here is removed again: a failed
// save leaves the file as it was, not part new. 1, or the code of the first step that failed.
MRESULT MIniFile::SaveInPlace(const char* bytes, size_t size) {
    const MString target(m_Path.c_str());
    MRESULT result =
        MFile::Open(target, MFILE_READ | MFILE_WRITE | MFILE_SHARE_READ | MFILE_SHARE_WRITE);
    const bool created = result < 0;
    if (created) {
        MRESULT made = Create(target);
        if (made < 0)
            return Exists(target) ? result : made;
        result = made;
    }
    std::unique_ptr<char[]> old;
    MRESULT oldSize = created ? 0 : Seek(0, MFILE_END);
    if (oldSize > 0) {
        old.reset(new (std::nothrow) char[static_cast<size_t>(oldSize)]);
        result = old ? Seek(0, MFILE_BEGIN) : MINI_ERR_NO_MEMORY;
        if (result >= 0)
            result = Read(old.get(), oldSize);
        if (result >= 0 && result != oldSize)
            result = MINI_ERR_FILE_SIZE;
    }
    if (oldSize < 0 || result < 0) {
        MFile::Close();
        return oldSize < 0 ? oldSize : result;
    }

    result = Seek(0, MFILE_BEGIN);
    if (result >= 0)
        result = WriteAll(*this, bytes, size);
    if (result >= 0)
        result = Truncate();
    if (result >= 0)
        result = Flush();
    if (result < 0 && !created && Seek(0, MFILE_BEGIN) >= 0 &&
        WriteAll(*this, old.get(), static_cast<size_t>(oldSize)) >= 0 && Truncate() >= 0)
        Flush();
    MFile::Close();
    if (result < 0 && created)
        Delete(target);
    return result < 0 ? result : 1;
}

MRESULT MIniFile::Save() {
    if (!m_Modified || m_Path.empty())
        return 1;
    TextBuffer text(m_TextLength + m_Arena.size() + 2 * m_Keys.size() + 64);
    MRESULT result = RenderDocument(text);
    if (result < 0)
        return result;
    if (s_Stage) {
        try {
            s_Stage->m_Files[m_Path] = std::string(text.Data(), text.Size());
        } catch (const std::bad_alloc&) {
            return MINI_ERR_NO_MEMORY;
        }
        m_Modified = false;
        return 1;
    }
    const MString target(m_Path.c_str());
    try {
        RemoveStaleTemporaries(target);
    } catch (const std::bad_alloc&) {
        // Leftovers are junk beside the file, not part of it: the next save tries again.
    }
    // The file holds these bytes already: nothing is written, so its time stamp and its inode
    // stay, and an operator's "设定" without a change is no change on the disk.
    if (!FileHolds(text.Data(), text.Size())) {
        if (IsReadOnly(target))
            return MINI_ERR_READ_ONLY;
        result = SaveReplacing(text.Data(), text.Size());
        if (result == 0)
            result = SaveInPlace(text.Data(), text.Size());
        if (result < 0)
            return result;
    }
    m_Modified = false;
    return 1;
}

MRESULT MIniFile::Close() {
    MRESULT result = Save();
    Reset();
    m_Modified = false;
    return result;
}

void MIniFileSetStage(MIniStage* stage) {
    s_Stage = stage;
}

MIniStage* MIniFileStage() {
    return s_Stage;
}
