// INI document, saving: the text rendered once, compared with the file, then written by
// replacing the file (a temporary file renamed over it) or, where that is refused, in place.
#include "minifile.h"

#include "minifile_bytes.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

using namespace MIniBytes;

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
            startLine((section.m_Flags & kWritten) != 0);
            out.Put('[');
            out.Put(Bytes(section.m_Name), WholeLength(section.m_Name, section.m_NameLength,
                                                       section.m_Flags & kLongName, kEndsSection));
            out.Put(']');
        }
        out.Put(Bytes(section.m_Trail), section.m_TrailLength);
        if (s == m_TailSection && m_TailKey == kNone)
            afterTail = true;
        for (uint32_t k = section.m_FirstKey; k != kNone; k = m_Keys[k].m_Next) {
            const MIniKey& key = m_Keys[k];
            startLine((key.m_Flags & kWritten) != 0);
            out.Put(Bytes(key.m_Name),
                    WholeLength(key.m_Name, key.m_NameLength, key.m_Flags & kLongName, kEndsKey));
            out.Put(" = ", 3);
            out.Put(Bytes(key.m_Value), WholeLength(key.m_Value, key.m_ValueLength,
                                                    key.m_Flags & kLongValue, kEndsValue));
            out.Put(Bytes(key.m_Trail), key.m_TrailLength);
            if (k == m_TailKey)
                afterTail = true;
        }
    }
    return out.Failed() ? MINI_ERR_NO_MEMORY : 1;
}

// Whether the file holds exactly these bytes. Read in blocks of one byte more than is left to
// compare, so that a longer file shows in the count and a small file costs a single read; stops
// at the first difference. A failure to read counts as a difference (the save then writes and
// reports what fails).
bool MIniFile::FileHolds(const char* bytes, size_t size) {
    if (MFile::Open(MString(m_Path.c_str()), MFILE_READ | MFILE_SHARE_READ | MFILE_SHARE_WRITE) < 0)
        return false;
    const size_t block = std::min<size_t>(size + 1, 64 * 1024);
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[block]);
    bool same = buffer != nullptr;
    size_t done = 0;
    while (same) {
        const size_t want = std::min(block, size + 1 - done);
        const MRESULT got = Read(buffer.get(), static_cast<int32_t>(want));
        same = got >= 0 && static_cast<size_t>(got) <= size - done &&
               std::memcmp(buffer.get(), bytes + done, static_cast<size_t>(got)) == 0;
        if (!same)
            break;
        done += static_cast<size_t>(got);
        if (static_cast<size_t>(got) < want)
            break; // the end of the file
    }
    MFile::Close();
    return same && done == size;
}

// Writes the document to a new file beside its file and renames it over that file, so the
// file holds either its old or its new content, never a part. 1 when done; 0 when this way is
// not open here (no temporary file can be made, the file's owner or permissions cannot be
// carried over, the rename is refused); a negative code when writing failed, or when the
// renamed file could not be made durable. The temporary file is gone afterwards in every case.
// The new file's permissions come from model: the file itself, or what a new file is to be like.
MRESULT MIniFile::SaveReplacing(const char* bytes, size_t size, const MString& model) {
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
        // Open to nobody more than the file from the first byte on: the bytes hold passwords,
        // and a killed save leaves its temporary file behind.
        if (CreateFor(temporary.c_str(), model) >= 0)
            created = true;
        else if (!Exists(temporary.c_str()))
            return 0; // no file can be made there (a read-only directory, say)
    }
    if (!created)
        return 0;

    MRESULT result = WriteAll(bytes, size);
    if (result >= 0)
        result = Flush();
    if (result >= 0 && CopyPermissionsFrom(model) < 0)
        result = 0;
    // The file's own mode, owner and group, given once its bytes are complete, are flushed too: a
    // crash that keeps the rename then keeps them, and never leaves the file closed to its
    // readers (the transcoder's group, or its user after a save as root).
    if (result > 0)
        result = Flush();
    MFile::Close();
    // The check comes after the flush, which may take long: a change another program made
    // meanwhile is seen, and only the rename itself is left unwatched.
    if (result > 0 && m_SaveCheck && !m_SaveCheck(m_Path.c_str()))
        result = MINI_ERR_CHANGED;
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
// A file made here with like given is open to nobody more than like.
MRESULT MIniFile::SaveInPlace(const char* bytes, size_t size, const MString& like) {
    const MString target(m_Path.c_str());
    MRESULT result =
        MFile::Open(target, MFILE_READ | MFILE_WRITE | MFILE_SHARE_READ | MFILE_SHARE_WRITE);
    const bool created = result < 0;
    if (created) {
        if (m_SaveCheck && !m_SaveCheck(m_Path.c_str()))
            return Exists(target) ? result : MINI_ERR_CHANGED;
        MRESULT made = like.GetLength() > 0 ? CreateFor(target, like) : Create(target);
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
    // The check comes before the first byte; for a file made here, before it was made (it
    // would see this save's empty file).
    if (!created && m_SaveCheck && !m_SaveCheck(m_Path.c_str())) {
        MFile::Close();
        return MINI_ERR_CHANGED;
    }

    result = Seek(0, MFILE_BEGIN);
    if (result >= 0)
        result = WriteAll(bytes, size);
    if (result >= 0)
        result = Truncate();
    if (result >= 0)
        result = Flush();
    if (result < 0 && !created && Seek(0, MFILE_BEGIN) >= 0 &&
        WriteAll(old.get(), static_cast<size_t>(oldSize)) >= 0 && Truncate() >= 0)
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
    const MRESULT result = RenderDocument(text);
    if (result < 0)
        return result;
    const MRESULT saved = SaveText(text.Data(), text.Size(), MString());
    if (saved < 0)
        return saved;
    m_Modified = false;
    return 1;
}

MRESULT MIniFile::SaveBytes(const std::string& bytes, MString like) {
    if (m_Path.empty())
        return MINI_ERR_BAD_STATE;
    return SaveText(bytes.data(), bytes.size(), like);
}

// The bytes to the stage or the file: the common part of Save and SaveBytes.
MRESULT MIniFile::SaveText(const char* bytes, size_t size, const MString& like) {
    if (MIniStage* stage = MIniFileStage()) {
        try {
            stage->m_Files[m_Path] = std::string(bytes, size);
        } catch (const std::bad_alloc&) {
            return MINI_ERR_NO_MEMORY;
        }
        return 1;
    }
    const MString target(m_Path.c_str());
    // A new file for another's sake: not there, so it holds no bytes and is not read-only, and
    // the leftovers of killed saves of that name are the caller's to remove.
    const bool likeOther = like.GetLength() > 0 && !Exists(target);
    try {
        if (!likeOther)
            RemoveStaleTemporaries(target);
    } catch (const std::bad_alloc&) {
        // Leftovers are junk beside the file, not part of it: the next save tries again.
    }
    // The file holds these bytes already: nothing is written, so its time stamp and its inode
    // stay, and an operator's "设定" without a change is no change on the disk.
    if (!likeOther && FileHolds(bytes, size))
        return 1;
    if (!likeOther && IsReadOnly(target))
        return MINI_ERR_READ_ONLY;
    MRESULT result = SaveReplacing(bytes, size, likeOther ? like : target);
    if (result == 0)
        result = SaveInPlace(bytes, size, likeOther ? like : MString());
    return result < 0 ? result : 1;
}

MRESULT MIniFile::Close() {
    MRESULT result = Save();
    Reset();
    m_Modified = false;
    return result;
}
