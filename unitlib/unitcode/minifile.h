// INI document: parse, query, edit and write back an INI file, keeping every untouched byte.
#pragma once

#include "mfile.h"
#include "mstring.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Error codes of MIniFile (messages in its unit's error table).
constexpr MRESULT MINI_ERR_BAD_STATE = MErrorCode(0xA0000046u); // no current key / bad state
constexpr MRESULT MINI_ERR_NO_MEMORY = MErrorCode(0xA0000047u); // buffer or node allocation
constexpr MRESULT MINI_ERR_FILE_SIZE = MErrorCode(0xA0000048u); // size cannot be determined
constexpr MRESULT MINI_ERR_READ_ONLY = MErrorCode(0xA0000049u); // save refused: file read-only
constexpr MRESULT MINI_ERR_CHANGED = MErrorCode(0xA000004Au);   // save refused by the check

// Files held in memory in place of the disk, for a trial run of a saving pass: while a stage is
// set, Open loads a path the stage holds from its bytes (other paths from the disk) and Save
// hands the document's bytes to the stage instead of writing a file. Paths are the names
// exactly as the documents were given them.
struct MIniStage {
    std::map<std::string, std::string> m_Files; // path -> the bytes a save would write
};
// Sets a stage (null: the disk) for the documents of its lifetime and restores the one set
// before when it ends, on every path out of the scope. Not thread-safe.
class MIniStageScope {
  public:
    explicit MIniStageScope(MIniStage* stage);
    ~MIniStageScope();
    MIniStageScope(const MIniStageScope&) = delete;
    MIniStageScope& operator=(const MIniStageScope&) = delete;

  private:
    MIniStage* m_Outer;
};
// The stage set, or null.
MIniStage* MIniFileStage();

// An INI file held in memory as ordered sections of ordered keys. Bytes that are not header or
// key lines (line ends, comments, blank lines, unparsable lines) are kept verbatim and written
// back unchanged; header and key lines are written in normal form ("[name]", "name = value").
// A header or key that appears again in a section is one item: its line goes, its verbatim
// text is added after what the first occurrence holds (a repeated header's after the section's
// last key), and a repeated key takes the later value. Names match folding ASCII letters only;
// the first match wins. Lookups and reads see a name or value up to its first NUL byte and at
// most its first 255 bytes, and names and values given to lookups and writes are cut the same
// way; every cut falls between GBK characters (a double-byte character is never split). A name
// or value of the file that is longer or holds a NUL byte is written back whole as long as no
// write replaces it. A document that was not changed is never written.
// One key line as the parser read it: the section and key it sets (names as lookups see them)
// and where its value stands in the parsed bytes, from its first byte (after the spaces that
// follow "=") up to the byte that ends it (TAB, ";", CR, LF or the end of the text), NUL bytes,
// trailing blanks and bytes past the 255 that are read included.
struct MIniValueRun {
    std::string m_Section;
    std::string m_Key;
    size_t m_Offset;
    size_t m_Length;
};

class MIniFile : public MFile {
  public:
    MIniFile();
    ~MIniFile() override; // Close: a modified document is saved
    MClassInfo* GetClassInfo() const override;
    static MClassInfo s_ClassInfo;

    // Loads and parses path (the file must exist and be a regular file). 1 on success, an empty
    // file included; the file layer's code when it cannot be opened (MFILE_ERR_NOT_REGULAR for a
    // FIFO or a device); MFILE_ERR_TOO_LARGE for a file over MFILE_MAX_READ bytes, which is not
    // read; MINI_ERR_FILE_SIZE when its size cannot
    // be determined, and also when fewer bytes than that size could be read (the file shrank);
    // MINI_ERR_NO_MEMORY; the read's code when reading fails. Before parsing, a failure leaves
    // the document as it was; a parse error leaves what was parsed, without a path, so that it
    // is never saved.
    MRESULT Open(MString path);
    // Parses bytes as the content of path, without touching the disk or the stage; results and
    // failures as Open's for a file holding those bytes.
    MRESULT OpenBytes(MString path, const std::string& bytes);
    // OpenBytes, and every key line that the parse reads, in file order: each line of a repeated
    // key (though only the last one's value is kept), whatever the document keeps of it. runs
    // is emptied first; after a failure it holds the lines read before it.
    MRESULT OpenBytes(MString path, const std::string& bytes, std::vector<MIniValueRun>& runs);
    // Empties the document and binds it to path without touching the disk. 1.
    MRESULT New(MString path);

    // The key's value (at most its first 255 bytes, see above), or a copy of def when the
    // section or the key is absent. A present key with an empty value gives the empty text.
    MString ReadString(MString section, MString key, MString def);
    // ReadString with def formatted "%d", converted by strtol's rule (base 10): leading white
    // space, optional sign, digits up to the first other byte; no digits give 0; out of range
    // saturates to INT32_MIN / INT32_MAX.
    int32_t ReadInteger(MString section, MString key, int32_t def);
    // Sets the value, creating the section (at the end of the file) or the key (after the
    // section's last key) when absent; marks the document modified. Writing the value the key
    // reads as changes nothing (a longer value of the file stays whole). 1, or
    // MINI_ERR_NO_MEMORY.
    MRESULT WriteString(MString section, MString key, MString value);
    // WriteString with the value formatted "%d".
    MRESULT WriteInteger(MString section, MString key, int32_t value);

    // Writes a modified, bound document to its file. When the file holds exactly the bytes the
    // document would write, nothing is written (bytes, time stamp and inode stay) and the
    // result is 1. A read-only file (MFile::IsReadOnly) is not written: MINI_ERR_READ_ONLY.
    // Otherwise the new text goes to a temporary file in the same directory (named as
    // MFile::TemporaryPath says), is flushed and put in the file's place (MFile::Replace: the
    // file keeps its permission bits, on POSIX its owner and group, on Windows its attributes
    // and security descriptor), and the directory is flushed so the rename survives a power
    // loss. Where that cannot be done (the rename is refused, no temporary file can be made,
    // owner or permissions cannot be carried over, the file is a link) the file is rewritten in
    // place, and a failure there puts its old bytes back (or removes the file it created). No
    // temporary file of this save is left, and temporary files that killed saves of the same
    // file left are removed (MFile::RemoveStaleTemporaries). A line added after the last line
    // of a file without a final line end starts on a line of its own. 1 when the file holds the
    // document (or nothing had to be written); a negative code when it could not be written
    // completely or durably (the document then stays modified, and a later Save may succeed).
    // A failed save leaves the file as it was, but for a failed directory flush: the renamed
    // new file is in place then and cannot be taken back, only its durability is in doubt.
    // The save check, when set, is asked as late as can be: right before the rename, once the
    // new bytes are flushed, or before the first byte of an in-place rewrite. When it says no,
    // nothing is written (MINI_ERR_CHANGED) and the document stays modified. The temporary file
    // is open to nobody more than the file is (MFile::CreateFor) from its first byte on.
    MRESULT Save();
    // Writes bytes, exactly, as the whole content of the document's file, the way Save writes a
    // rendered document: to the stage when one is set; nothing when the file holds them already;
    // MINI_ERR_READ_ONLY for a read-only file; the temporary file renamed over the file (or the
    // rewrite in place), the directory flushed, the save check asked. A file that does not exist
    // yet takes its permissions from like when given (POSIX: owner, group and mode; Windows:
    // the security descriptor) instead of those of a new file, and is open to nobody more than
    // like while it is written; the leftovers of killed saves of such a file are not looked for
    // (the caller removes them, MFile::RemoveStaleTemporaries). The document itself (its text,
    // its modified flag) is left as it is; its path must be bound (New or Open). 1, or a
    // negative code as Save gives.
    MRESULT SaveBytes(const std::string& bytes, MString like = MString());
    // Sets the save check (an empty one removes it); it gets the document's path. The document
    // keeps it until it is set again.
    void SetSaveCheck(std::function<bool(const char* path)> check);
    // Releases every key and every section but the root, and empties the root; the path stays.
    void Clear();
    // Save, then Clear, then clears the modified flag. Save's result: on failure the changes
    // are released all the same.
    MRESULT Close();

    bool IsModified() const;
    const char* GetPath() const;

  private:
    // A run of the document's bytes: an offset into the loaded text or, with kArena set, into
    // the arena that holds the texts given to writes. Names and values live there, not in
    // fixed fields, so a document costs little more than its file.
    typedef uint32_t MIniRef;
    static constexpr MIniRef kArena = 0x80000000u;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    // m_Flags of a node. Long: its name or value in the file is longer than the 255 bytes it is
    // looked up and read by, or holds a NUL byte, which ends it as looked up and read; it is
    // written back whole (found again in the loaded text).
    // Written: a write created it, so it starts on a line of its own.
    static constexpr uint8_t kLongName = 1;
    static constexpr uint8_t kLongValue = 2;
    static constexpr uint8_t kWritten = 4;

    struct MIniSection {
        MIniRef m_Name;
        MIniRef m_Trail; // verbatim bytes after the header's "]", up to the next item
        uint32_t m_TrailLength;
        uint32_t m_FirstKey; // key indexes; kNone while the section has no key
        uint32_t m_LastKey;
        uint32_t m_HashNext; // next section in the same bucket of the name index
        uint8_t m_NameLength;
        uint8_t m_Flags;
    };
    struct MIniKey {
        MIniRef m_Name;
        MIniRef m_Value;
        MIniRef m_Trail; // verbatim bytes from the byte that ended the value, to the next item
        uint32_t m_TrailLength;
        uint32_t m_Next;     // next key of the same section
        uint32_t m_HashNext; // next key in the same bucket of the name index
        uint32_t m_Section;
        uint8_t m_NameLength;
        uint8_t m_ValueLength;
        uint8_t m_Flags;
    };

    class Parser;     // minifile_parse.cpp
    class TextBuffer; // minifile_save.cpp

    MIniSection& Section(uint32_t index) { return index == 0 ? m_Root : m_Sections[index - 1]; }
    const char* Bytes(MIniRef ref) const;
    MIniRef AddText(const char* text, uint32_t length);
    MIniRef JoinText(MIniRef first, uint32_t firstLength, const char* second, uint32_t length);
    uint32_t WholeLength(MIniRef ref, uint32_t stored, bool isLong, uint8_t kind) const;
    uint32_t FindSection(const char* name, uint32_t length) const;
    uint32_t FindKey(uint32_t section, const char* name, uint32_t length);
    uint32_t AddSection(MIniRef name, uint32_t length, bool written);
    uint32_t AddKey(uint32_t section, MIniRef name, uint32_t length, bool written);
    inline uint32_t AppendKey(uint32_t section, MIniRef name, uint32_t length, MIniRef trail,
                              uint32_t trailLength, uint8_t flags);
    void GrowSectionIndex();
    void BuildKeyIndex(uint32_t buckets);
    void Reset();
    // runs, when given, receives every key line read.
    MRESULT Parse(std::vector<MIniValueRun>* runs);
    // OpenBytes, listing the key lines in runs when given.
    MRESULT OpenText(MString path, const std::string& bytes, std::vector<MIniValueRun>* runs);
    // Takes text (size bytes and the padding) as the document of path and parses it.
    MRESULT Adopt(MString path, std::unique_ptr<char[]> text, MRESULT size,
                  std::vector<MIniValueRun>* runs = nullptr);
    MRESULT RenderDocument(TextBuffer& out) const;
    bool FileHolds(const char* bytes, size_t size);
    MRESULT SaveText(const char* bytes, size_t size, const MString& like);
    MRESULT SaveReplacing(const char* bytes, size_t size, const MString& model);
    MRESULT SaveInPlace(const char* bytes, size_t size, const MString& like);

    MIniSection m_Root;                   // the section before the first header; never written
    bool m_KeyIndexLive;                  // false: the key index is built when first needed
    std::vector<MIniSection> m_Sections;  // sections after the root, in list order
    std::vector<MIniKey> m_Keys;          // every key; each section links its own
    std::vector<uint32_t> m_SectionIndex; // name index: buckets of section indexes
    std::vector<uint32_t> m_KeyIndex;     // name index: buckets of key indexes, per section
    std::unique_ptr<char[]> m_Text;       // the loaded file
    uint32_t m_TextLength;
    std::vector<char> m_Arena; // names and values given to writes, and CR LF
    uint32_t m_TailSection;    // the item whose line or trail ended the loaded text
    uint32_t m_TailKey;        // (kNone for a section)
    bool m_Modified;
    std::string m_Path;
    std::function<bool(const char* path)> m_SaveCheck;
};

// Appends a key node after the section's last key, with an empty value, and links it into the
// section; the key index is the caller's. Inline because the parser adds nearly every key of a
// file through it. May throw bad_alloc, leaving the document as it was.
inline uint32_t MIniFile::AppendKey(uint32_t section, MIniRef name, uint32_t length, MIniRef trail,
                                    uint32_t trailLength, uint8_t flags) {
    // Filled in place: a node built aside and copied in stalls the parser on its partial
    // writes.
    m_Keys.emplace_back();
    MIniKey& added = m_Keys.back();
    added.m_Name = name;
    added.m_Trail = trail;
    added.m_TrailLength = trailLength;
    added.m_Next = kNone;
    added.m_HashNext = kNone;
    added.m_Section = section;
    added.m_NameLength = static_cast<uint8_t>(length);
    added.m_ValueLength = 0;
    added.m_Flags = flags;
    const uint32_t index = static_cast<uint32_t>(m_Keys.size()) - 1;
    MIniSection& owner = Section(section);
    if (owner.m_LastKey == kNone)
        owner.m_FirstKey = index;
    else
        m_Keys[owner.m_LastKey].m_Next = index;
    owner.m_LastKey = index;
    return index;
}
