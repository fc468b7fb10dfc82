// INI document, model: sections and keys, name indexes, loading, reading and writing values.
#include "minifile.h"

#include "munit.h"

#include "minifile_bytes.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

using namespace MIniBytes;

namespace {
MObject* CreateMIniFile() {
    return new (std::nothrow) MIniFile;
}

const MErrorEntry s_IniErrors[] = {
    {0xA0000046u, "MIniFile", "解析INI文件发生错误[无效的内部状态]"},
    {0xA0000047u, "MIniFile", "解析INI文件发生错误[没有足够的内存可以分配]"},
    {0xA0000048u, "MIniFile", "解析INI文件发生错误[文件长度小于等于0]"},
    {0xA0000049u, "MIniFile", "保存INI文件发生错误[文件为只读，不能写入]"},
    {0xA000004Au, "MIniFile", "保存INI文件发生错误[文件已被其他程序修改]"},
    MERROR_TABLE_END,
};

MIniStage* s_Stage = nullptr;

// Sections of up to this many keys are searched along their own list, which stays in the cache
// (reads in file order walk the same few nodes); only a larger one needs the key index.
constexpr uint32_t kListedKeys = 32;

// A name or value given by a caller: its first 255 bytes, cut between characters.
uint32_t ArgumentLength(const MString& text) {
    return static_cast<uint32_t>(
        MGbkCut(text.c_str(), static_cast<size_t>(text.GetLength()), kMaxName));
}
} // namespace

MClassInfo MIniFile::s_ClassInfo MUNIT_INIT(MUNIT_MINIFILE_CLASS)("MIniFile", sizeof(MIniFile),
                                                                  CreateMIniFile,
                                                                  &MFile::s_ClassInfo);
static MErrorTable s_IniTable MUNIT_INIT(MUNIT_MINIFILE_TABLE)(s_IniErrors);

MIniFile::MIniFile()
    : m_Root{0, 0, 0, kNone, kNone, kNone, 0, 0}, m_KeyIndexLive(true), m_TextLength(0),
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

void MIniFile::SetSaveCheck(std::function<bool(const char* path)> check) {
    m_SaveCheck = std::move(check);
}

const char* MIniFile::GetPath() const {
    return m_Path.c_str();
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

// Two runs joined in the arena: a repeated item's text after the text it already held.
MIniFile::MIniRef MIniFile::JoinText(MIniRef first, uint32_t firstLength, const char* second,
                                     uint32_t length) {
    const size_t at = m_Arena.size();
    m_Arena.resize(at + firstLength + length);
    // Read after the resize, which may move the arena; the copy goes past its old end.
    std::memcpy(m_Arena.data() + at, Bytes(first), firstLength);
    std::memcpy(m_Arena.data() + at + firstLength, second, length);
    return kArena | static_cast<uint32_t>(at);
}

// The length a name or value is written with: the stored one, or for a run of the file that is
// read other than it stands its whole length, found again as the parser found it (up to a byte
// that ends a run of this kind, past NUL bytes, without trailing blanks). Only parsed runs are
// flagged, so the run lies in the loaded text, whose padding ends the scan.
uint32_t MIniFile::WholeLength(MIniRef ref, uint32_t stored, bool isLong, uint8_t kind) const {
    if (!isLong)
        return stored;
    // The first byte is the run's own whatever it is: a key name may begin with "=" or NUL.
    const char* run = Bytes(ref);
    uint32_t nul = kNone;
    const uint32_t end = kind == kEndsSection ? ScanRun<kEndsSection>(run, 1, nul)
                         : kind == kEndsKey   ? ScanRun<kEndsKey>(run, 1, nul)
                                              : ScanRun<kEndsValue>(run, 1, nul);
    return WithoutTrailingBlanks(run, end);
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
    MIniSection section{name, 0, 0, kNone, kNone, kNone, static_cast<uint8_t>(length), 0};
    if (written) {
        section.m_Trail = AddText("\r\n", 2);
        section.m_TrailLength = 2;
        section.m_Flags = kWritten;
    }
    m_Sections.push_back(section);
    uint32_t index = static_cast<uint32_t>(m_Sections.size());
    uint32_t& head = m_SectionIndex[HashName(Bytes(name), length) & (m_SectionIndex.size() - 1)];
    m_Sections.back().m_HashNext = head;
    head = index;
    return index;
}

// Appends a key after the section's last key, with an empty value, and indexes it. A written
// one ends in CR LF. May throw bad_alloc, leaving the document as it was.
uint32_t MIniFile::AddKey(uint32_t section, MIniRef name, uint32_t length, bool written) {
    if (m_KeyIndexLive && m_Keys.size() + 1 > m_KeyIndex.size())
        BuildKeyIndex(NextPowerOfTwo(2 * (static_cast<uint32_t>(m_Keys.size()) + 1)));
    const MIniRef trail = written ? AddText("\r\n", 2) : 0;
    const uint32_t index =
        AppendKey(section, name, length, trail, written ? 2 : 0, written ? kWritten : 0);
    if (m_KeyIndexLive) {
        uint32_t& head =
            m_KeyIndex[KeyHash(section, HashName(Bytes(name), length)) & (m_KeyIndex.size() - 1)];
        m_Keys[index].m_HashNext = head;
        head = index;
    }
    return index;
}

// Releases everything but the root and the path; the modified flag stays.
void MIniFile::Reset() {
    m_Root = MIniSection{0, 0, 0, kNone, kNone, kNone, 0, 0};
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

MRESULT MIniFile::OpenBytes(MString path, const std::string& bytes) {
    return OpenText(path, bytes, nullptr);
}

MRESULT MIniFile::OpenBytes(MString path, const std::string& bytes,
                            std::vector<MIniValueRun>& runs) {
    runs.clear();
    return OpenText(path, bytes, &runs);
}

MRESULT MIniFile::OpenText(MString path, const std::string& bytes,
                           std::vector<MIniValueRun>* runs) {
    if (bytes.size() > static_cast<size_t>(MFILE_MAX_READ))
        return MFILE_ERR_TOO_LARGE;
    const auto size = static_cast<MRESULT>(bytes.size());
    if (size == 0)
        return New(path);
    std::unique_ptr<char[]> text(new (std::nothrow) char[static_cast<size_t>(size) + kTextPadding]);
    if (!text)
        return MINI_ERR_NO_MEMORY;
    std::memcpy(text.get(), bytes.data(), bytes.size());
    std::memset(text.get() + size, '\n', kTextPadding);
    return Adopt(path, std::move(text), size, runs);
}

MRESULT MIniFile::Open(MString path) {
    if (s_Stage) {
        auto found = s_Stage->m_Files.find(path.c_str());
        if (found != s_Stage->m_Files.end())
            return OpenBytes(path, found->second);
    }
    std::unique_ptr<char[]> text;
    MRESULT size = 0;
    {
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
        if (size > MFILE_MAX_READ) {
            MFile::Close();
            return MFILE_ERR_TOO_LARGE;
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
    return Adopt(path, std::move(text), size);
}

MRESULT MIniFile::Adopt(MString path, std::unique_ptr<char[]> text, MRESULT size,
                        std::vector<MIniValueRun>* runs) {
    Reset();
    m_Modified = false;
    m_Path.clear();
    m_Text = std::move(text);
    m_TextLength = static_cast<uint32_t>(size);
    MRESULT result = Parse(runs);
    if (result < 0)
        return result;
    try {
        m_Path = path.c_str();
    } catch (const std::bad_alloc&) {
        return MINI_ERR_NO_MEMORY;
    }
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
        m_Keys[found].m_Flags = static_cast<uint8_t>(m_Keys[found].m_Flags & ~kLongValue);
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

MIniStageScope::MIniStageScope(MIniStage* stage) : m_Outer(s_Stage) {
    s_Stage = stage;
}

MIniStageScope::~MIniStageScope() {
    s_Stage = m_Outer;
}

MIniStage* MIniFileStage() {
    return s_Stage;
}
