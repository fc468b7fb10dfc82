// Owned 8-bit string of the unit library: short texts inline, longer ones on the heap.
#pragma once

#include <cstdint>

// NUL-terminated bytes in the system code page (GBK); nothing is decoded. Texts of fewer than
// 256 bytes with the terminator live in the 256-byte inline buffer; a text of n bytes with the
// terminator (n >= 256) takes a heap block of ((n / 256) + 1) * 256 bytes. The bytes after the
// terminator are zero after every construction and assignment.
class MString {
  public:
    MString();
    MString(const char* text); // NOLINT: implicit, callers pass literals and fields
    MString(const MString& other);
    virtual ~MString();

    // Keeps the current buffer when the text fits (a buffer never shrinks), else takes a new
    // one by the sizing rule.
    MString& operator=(const char* text);
    MString& operator=(const MString& other);

    // Number of bytes before the terminator.
    int GetLength() const;
    const char* c_str() const { return m_StringPtr; }
    uint32_t GetBufferSize() const { return m_BufferSize; }
    // printf-style formatting into the current buffer, which is not enlarged: at most
    // GetBufferSize() - 1 bytes are kept, always terminated.
    void Format(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

  protected:
    char* m_StringPtr; // m_Buffer or an owned heap block; never null
    char m_Buffer[256];
    uint32_t m_BufferSize;
};
