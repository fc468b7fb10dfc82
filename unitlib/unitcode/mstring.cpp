// Owned 8-bit string: inline buffer for short texts, heap blocks in steps of 256 bytes.
#include "mstring.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace {
constexpr uint32_t kInlineSize = 256;

// Buffer size for a text of length bytes: inline below 256 bytes with the terminator, else the
// smallest multiple of 256 greater than that.
uint32_t SizeFor(size_t length) {
    size_t n = length + 1;
    if (n < kInlineSize)
        return kInlineSize;
    return static_cast<uint32_t>((n / kInlineSize + 1) * kInlineSize);
}

// The library's assertion: reported, and execution goes on with the fallback.
void AssertionFailed(const char* expression, int line) {
    std::fprintf(stderr, "Assertion failed: %s, file unitlib\\unitcode\\mstring, line %d\n",
                 expression, line);
}

// Points ptr and size at a buffer for a text of length bytes, by the sizing rule, starting from
// the inline buffer. When a heap block cannot be had, the inline buffer stays and length is cut
// to what it holds.
void TakeBuffer(char*& ptr, uint32_t& size, char* inlineBuffer, size_t& length) {
    ptr = inlineBuffer;
    size = kInlineSize;
    uint32_t wanted = SizeFor(length);
    if (wanted == kInlineSize)
        return;
    char* block = new (std::nothrow) char[wanted];
    if (block == nullptr) {
        AssertionFailed("m_StringPtr != NULL", __LINE__);
        length = kInlineSize - 1;
        return;
    }
    ptr = block;
    size = wanted;
}
} // namespace

MString::MString() : m_StringPtr(m_Buffer), m_BufferSize(kInlineSize) {
    std::memset(m_Buffer, 0, sizeof m_Buffer);
}

MString::MString(const char* text) : m_StringPtr(m_Buffer), m_BufferSize(kInlineSize) {
    if (text == nullptr)
        text = "";
    size_t length = std::strlen(text);
    TakeBuffer(m_StringPtr, m_BufferSize, m_Buffer, length);
    std::memcpy(m_StringPtr, text, length);
    std::memset(m_StringPtr + length, 0, m_BufferSize - length);
}

MString::MString(const MString& other) : MString(other.m_StringPtr) {}

MString::~MString() {
    if (m_StringPtr != m_Buffer)
        delete[] m_StringPtr;
}

MString& MString::operator=(const char* text) {
    if (text == nullptr)
        text = "";
    size_t length = std::strlen(text);
    if (length + 1 >= m_BufferSize) {
        // text cannot lie inside the current buffer here: that text is shorter.
        if (m_StringPtr != m_Buffer)
            delete[] m_StringPtr;
        TakeBuffer(m_StringPtr, m_BufferSize, m_Buffer, length);
    }
    std::memmove(m_StringPtr, text, length);
    std::memset(m_StringPtr + length, 0, m_BufferSize - length);
    return *this;
}

MString& MString::operator=(const MString& other) {
    return *this = other.m_StringPtr;
}

int MString::GetLength() const {
    return static_cast<int>(std::strlen(m_StringPtr));
}

void MString::Format(const char* format, ...) {
    // Formatted into a scratch buffer first, so that the arguments may be this string's text.
    char local[kInlineSize];
    char* scratch = local;
    if (m_BufferSize > kInlineSize) {
        scratch = new (std::nothrow) char[m_BufferSize];
        if (scratch == nullptr)
            scratch = local;
    }
    size_t size = scratch == local ? kInlineSize : m_BufferSize;
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(scratch, size, format, args);
    va_end(args);
    size_t length = 0;
    if (written > 0)
        length = static_cast<size_t>(written) < size ? static_cast<size_t>(written) : size - 1;
    std::memcpy(m_StringPtr, scratch, length);
    std::memset(m_StringPtr + length, 0, m_BufferSize - length);
    if (scratch != local)
        delete[] scratch;
}
