// GBK rules of the whole program: validity, cuts, and conversion that is the same on every
// platform.
#include "mgbk.h"

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

constexpr char16_t kEuro = 0x20AC;
constexpr unsigned char kEuroByte = 0x80;
constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kFirstPrivateUse = 0xE000;
constexpr char16_t kLastPrivateUse = 0xF8FF;
constexpr char16_t kLastGbkPrivateUse = 0xE864;
constexpr size_t kNone = static_cast<size_t>(-1);

// A user-defined area: rows firstLead to lastLead, trail bytes firstTrail to lastTrail (0x7F
// skipped), mapped row by row onto consecutive private-use characters from first.
struct GbkArea {
    unsigned char firstLead;
    unsigned char lastLead;
    unsigned char firstTrail;
    unsigned char lastTrail;
    char16_t first;
};

constexpr unsigned TrailIndex(const GbkArea& area, unsigned trail) {
    return trail - area.firstTrail - (area.firstTrail < 0x7F && trail > 0x7F ? 1 : 0);
}

constexpr unsigned RowSize(const GbkArea& area) {
    return TrailIndex(area, area.lastTrail) + 1;
}

constexpr unsigned AreaSize(const GbkArea& area) {
    return (area.lastLead - area.firstLead + 1u) * RowSize(area);
}

constexpr GbkArea kAreas[] = {
    {0xAA, 0xAF, 0xA1, 0xFE, 0xE000}, // AAA1-AFFE
    {0xF8, 0xFE, 0xA1, 0xFE, 0xE234}, // F8A1-FEFE
    {0xA1, 0xA7, 0x40, 0xA0, 0xE4C6}, // A140-A7A0
};

// Single codes that code page 936 leaves unassigned in otherwise assigned rows: runs of
// consecutive codes in one row (never across 0x7F), mapped in order onto U+E766 to U+E864.
struct GbkRun {
    uint16_t first;
    uint16_t last;
    char16_t unicode;
};

constexpr GbkRun kRuns[] = {
    {0xA2AB, 0xA2B0, 0xE766}, {0xA2E3, 0xA2E4, 0xE76C}, {0xA2EF, 0xA2F0, 0xE76E},
    {0xA2FD, 0xA2FE, 0xE770}, {0xA4F4, 0xA4FE, 0xE772}, {0xA5F7, 0xA5FE, 0xE77D},
    {0xA6B9, 0xA6C0, 0xE785}, {0xA6D9, 0xA6DF, 0xE78D}, {0xA6EC, 0xA6ED, 0xE794},
    {0xA6F3, 0xA6F3, 0xE796}, {0xA6F6, 0xA6FE, 0xE797}, {0xA7C2, 0xA7D0, 0xE7A0},
    {0xA7F2, 0xA7FE, 0xE7AF}, {0xA896, 0xA8A0, 0xE7BC}, {0xA8BC, 0xA8BC, 0xE7C7},
    {0xA8BF, 0xA8BF, 0xE7C8}, {0xA8C1, 0xA8C4, 0xE7C9}, {0xA8EA, 0xA8FE, 0xE7CD},
    {0xA958, 0xA958, 0xE7E2}, {0xA95B, 0xA95B, 0xE7E3}, {0xA95D, 0xA95F, 0xE7E4},
    {0xA989, 0xA995, 0xE7E7}, {0xA997, 0xA9A3, 0xE7F4}, {0xA9F0, 0xA9FE, 0xE801},
    {0xD7FA, 0xD7FE, 0xE810}, {0xFE50, 0xFE7E, 0xE815}, {0xFE80, 0xFEA0, 0xE844},
};

// The areas and runs cover U+E000 to U+E864 once each, in order, with no gap.
constexpr bool PrivateUseIsContiguous() {
    char16_t next = kFirstPrivateUse;
    for (const GbkArea& area : kAreas) {
        if (area.first != next)
            return false;
        next = static_cast<char16_t>(next + AreaSize(area));
    }
    for (const GbkRun& run : kRuns) {
        if (run.unicode != next || (run.first >> 8) != (run.last >> 8) || run.first > run.last ||
            ((run.first & 0xFF) < 0x7F && (run.last & 0xFF) > 0x7F))
            return false;
        next = static_cast<char16_t>(next + (run.last - run.first) + 1);
    }
    return next == kLastGbkPrivateUse + 1;
}
static_assert(PrivateUseIsContiguous(), "every private-use character has exactly one code");

// The private-use character of the valid pair lead, trail; 0 for an ordinary character.
char16_t PrivateUseOf(unsigned char lead, unsigned char trail) {
    for (const GbkArea& area : kAreas) {
        if (lead >= area.firstLead && lead <= area.lastLead && trail >= area.firstTrail &&
            trail <= area.lastTrail)
            return static_cast<char16_t>(area.first + (lead - area.firstLead) * RowSize(area) +
                                         TrailIndex(area, trail));
    }
    const unsigned code = lead * 0x100u + trail;
    for (const GbkRun& run : kRuns) {
        if (code >= run.first && code <= run.last)
            return static_cast<char16_t>(run.unicode + (code - run.first));
    }
    return 0;
}

// The two bytes of c, a private-use character U+E000 to U+E864.
void AppendPairOf(char16_t c, std::string& bytes) {
    unsigned lead = 0;
    unsigned trail = 0;
    for (const GbkArea& area : kAreas) {
        const unsigned index = static_cast<unsigned>(c - area.first);
        if (c < area.first || index >= AreaSize(area))
            continue;
        lead = area.firstLead + index / RowSize(area);
        trail = area.firstTrail + index % RowSize(area);
        if (area.firstTrail < 0x7F && trail >= 0x7F)
            ++trail;
    }
    for (const GbkRun& run : kRuns) {
        if (c >= run.unicode && c <= run.unicode + (run.last - run.first)) {
            const unsigned code = run.first + static_cast<unsigned>(c - run.unicode);
            lead = code >> 8;
            trail = code & 0xFF;
        }
    }
    bytes += static_cast<char>(lead);
    bytes += static_cast<char>(trail);
}

// The system's GBK table, asked only for valid pairs outside the private-use mapping. There
// the iconv "GBK" converter of glibc and code page 936 agree character for character (the
// whole table is checked on both by the unit tests).
#ifdef _WIN32

constexpr UINT kGbkCodePage = 936;

// Appends the UTF-16 of count bytes of ordinary pairs: one unit per pair, else false.
bool SystemDecode(const char* bytes, size_t count, std::u16string& text) {
    const int in = static_cast<int>(count);
    const int units = static_cast<int>(count / 2);
    std::wstring wide(static_cast<size_t>(units), L'\0');
    if (MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, bytes, in, &wide[0], units) !=
        units)
        return false;
    text.append(wide.begin(), wide.end());
    return true;
}

// Appends the GBK of count units: two bytes each, else false. No best fit, no default char.
bool SystemEncode(const char16_t* text, size_t count, std::string& bytes) {
    const std::wstring wide(text, text + count);
    const int in = static_cast<int>(count);
    const int size = static_cast<int>(count * 2);
    std::string out(count * 2, '\0');
    BOOL usedDefault = FALSE;
    if (WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), in, &out[0], size,
                            nullptr, &usedDefault) != size ||
        usedDefault)
        return false;
    bytes += out;
    return true;
}

#else

// One converter per direction and thread: opening one costs more than most texts.
class Converter {
  public:
    Converter(const char* to, const char* from) : m_Handle(::iconv_open(to, from)) {}
    ~Converter() {
        if (Valid())
            ::iconv_close(m_Handle);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts all of in into exactly out.size() bytes; false on any shortfall or excess.
    bool Run(const char* in, size_t inCount, std::string& out) {
        if (!Valid())
            return false;
        ::iconv(m_Handle, nullptr, nullptr, nullptr, nullptr);
        char* source = const_cast<char*>(in);
        size_t sourceLeft = inCount;
        char* target = &out[0];
        size_t targetLeft = out.size();
        if (::iconv(m_Handle, &source, &sourceLeft, &target, &targetLeft) ==
                static_cast<size_t>(-1) ||
            ::iconv(m_Handle, nullptr, nullptr, &target, &targetLeft) == static_cast<size_t>(-1))
            return false;
        return sourceLeft == 0 && targetLeft == 0;
    }

  private:
    bool Valid() const { return m_Handle != reinterpret_cast<iconv_t>(-1); }

    iconv_t m_Handle;
};

bool SystemDecode(const char* bytes, size_t count, std::u16string& text) {
    thread_local Converter decoder("UTF-16LE", "GBK");
    std::string out(count, '\0');
    if (!decoder.Run(bytes, count, out))
        return false;
    for (size_t i = 0; i < out.size(); i += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(out[i]) |
                                      static_cast<unsigned char>(out[i + 1]) << 8);
    return true;
}

bool SystemEncode(const char16_t* text, size_t count, std::string& bytes) {
    thread_local Converter encoder("GBK", "UTF-16LE");
    std::string in;
    in.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        in += static_cast<char>(text[i] & 0xFF);
        in += static_cast<char>(text[i] >> 8);
    }
    std::string out(count * 2, '\0');
    if (!encoder.Run(in.data(), in.size(), out))
        return false;
    bytes += out;
    return true;
}

#endif

bool Decode(const char* bytes, size_t count, std::u16string& text) {
    text.clear();
    size_t run = kNone; // start of the pending ordinary pairs
    auto flush = [&](size_t end) {
        const bool ok = run == kNone || SystemDecode(bytes + run, end - run, text);
        run = kNone;
        return ok;
    };
    size_t i = 0;
    while (i < count) {
        const size_t length = MGbkValidLength(bytes, i, count);
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (length == 0)
            return false;
        if (length == 2) {
            const char16_t privateUse = PrivateUseOf(c, static_cast<unsigned char>(bytes[i + 1]));
            if (privateUse == 0) {
                if (run == kNone)
                    run = i;
                i += 2;
                continue;
            }
            if (!flush(i))
                return false;
            text += privateUse;
            i += 2;
            continue;
        }
        if (!flush(i))
            return false;
        text += c == kEuroByte ? kEuro : static_cast<char16_t>(c);
        ++i;
    }
    return flush(count);
}

bool IsSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

bool Encode(const char16_t* text, size_t count, std::string& bytes) {
    bytes.clear();
    size_t run = kNone;
    // The system's answer is taken only when it decodes back to the very same characters, so
    // encoding is the exact inverse of decoding whatever the system's table adds.
    auto flush = [&](size_t end) {
        if (run == kNone)
            return true;
        const size_t start = bytes.size();
        const size_t units = end - run;
        std::u16string back;
        const bool ok = SystemEncode(text + run, units, bytes) &&
                        Decode(bytes.data() + start, bytes.size() - start, back) &&
                        back.compare(0, back.size(), text + run, units) == 0 &&
                        back.size() == units;
        run = kNone;
        return ok;
    };
    for (size_t i = 0; i < count; ++i) {
        const char16_t c = text[i];
        const bool ordinary = c >= 0x80 && c != kEuro && !IsSurrogate(c) &&
                              (c < kFirstPrivateUse || c > kLastPrivateUse);
        if (ordinary) {
            if (run == kNone)
                run = i;
            continue;
        }
        if (!flush(i) || IsSurrogate(c) || (c > kLastGbkPrivateUse && c <= kLastPrivateUse))
            return false;
        if (c < 0x80)
            bytes += static_cast<char>(c);
        else if (c == kEuro)
            bytes += static_cast<char>(kEuroByte);
        else
            AppendPairOf(c, bytes);
    }
    return flush(count);
}

void AppendUtf8(char16_t c, std::string& text) {
    if (c < 0x80) {
        text += static_cast<char>(c);
        return;
    }
    if (c < 0x800) {
        text += static_cast<char>(0xC0 | c >> 6);
        text += static_cast<char>(0x80 | (c & 0x3F));
        return;
    }
    text += static_cast<char>(0xE0 | c >> 12);
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
}

// Strict UTF-8 to UTF-16 for the characters GBK may hold: false for invalid UTF-8 and for
// characters beyond the BMP, which no GBK code stands for.
bool Utf8ToUtf16(const char* text, size_t count, std::u16string& units) {
    units.clear();
    size_t i = 0;
    while (i < count) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            units += static_cast<char16_t>(c);
            ++i;
            continue;
        }
        size_t length = 0;
        uint32_t code = 0;
        uint32_t smallest = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1Fu;
            smallest = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0Fu;
            smallest = 0x800;
        } else {
            return false; // a continuation byte, an overlong lead, or beyond the BMP
        }
        if (count - i < length)
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3Fu);
        }
        if (code < smallest || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        units += static_cast<char16_t>(code);
        i += length;
    }
    return true;
}

} // namespace

size_t MGbkValidLength(const char* text, size_t i, size_t length) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c <= kEuroByte)
        return 1;
    if (!MGbkIsLeadByte(c) || i + 1 >= length ||
        !MGbkIsTrailByte(static_cast<unsigned char>(text[i + 1])))
        return 0;
    return 2;
}

bool MGbkLooksLikeUtf8(const char* text, size_t length) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return true;
    bool wide = false;
    for (size_t i = 0; i < length;) {
        const unsigned char c = bytes[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The sequence's length and the range of its second byte (which rules out overlong
        // forms, surrogates and code points past U+10FFFF).
        size_t count = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            count = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            count = 3;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            count = 4;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (i + count > length || bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        for (size_t k = 2; k < count; ++k) {
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF)
                return false;
        }
        wide = wide || count >= 3;
        i += count;
    }
    return wide;
}

bool MGbkIsValid(const char* text, size_t length) {
    size_t i = 0;
    while (i < length) {
        const size_t next = MGbkValidLength(text, i, length);
        if (next == 0)
            return false;
        i += next;
    }
    return true;
}

size_t MGbkCut(const char* text, size_t length, size_t limit) {
    if (length <= limit)
        return length;
    // Characters are found from the start: a trail byte may look like a lead byte.
    size_t i = 0;
    while (i < limit) {
        const size_t next = i + MGbkCharLength(text, i, length);
        if (next > limit)
            break;
        i = next;
    }
    return i;
}

bool MGbkAvailable() {
    std::u16string text;
    return MGbkToUtf16("\xD6\xD0", 2, text) && text == u"\u4E2D";
}

bool MGbkToUtf16(const char* bytes, size_t count, std::u16string& text) {
    if (Decode(bytes, count, text))
        return true;
    text.clear();
    return false;
}

std::u16string MGbkToUtf16ForDisplay(const char* bytes, size_t count) {
    std::u16string shown;
    std::u16string piece;
    size_t i = 0;
    while (i < count) {
        // The longest valid stretch from i, decoded at once; then one byte shown as U+FFFD.
        size_t end = i;
        while (end < count) {
            const size_t length = MGbkValidLength(bytes, end, count);
            if (length == 0)
                break;
            end += length;
        }
        if (end > i) {
            if (!Decode(bytes + i, end - i, piece))
                piece.assign(end - i, kReplacement);
            shown += piece;
            i = end;
            continue;
        }
        shown += kReplacement;
        ++i;
    }
    return shown;
}

bool MGbkFromUtf16(const char16_t* text, size_t count, std::string& bytes) {
    if (Encode(text, count, bytes))
        return true;
    bytes.clear();
    return false;
}

bool MGbkToUtf8(const char* bytes, size_t count, std::string& text) {
    text.clear();
    std::u16string units;
    if (!MGbkToUtf16(bytes, count, units))
        return false;
    text.reserve(units.size() * 3);
    for (char16_t c : units)
        AppendUtf8(c, text);
    return true;
}

bool MGbkFromUtf8(const char* text, size_t count, std::string& bytes) {
    bytes.clear();
    std::u16string units;
    return Utf8ToUtf16(text, count, units) && MGbkFromUtf16(units.data(), units.size(), bytes);
}

#ifdef _WIN32
bool MGbkToWide(const char* bytes, size_t count, std::wstring& wide) {
    wide.clear();
    std::u16string units;
    if (!MGbkToUtf16(bytes, count, units)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return false;
    }
    wide.assign(units.begin(), units.end());
    return true;
}

bool MGbkFromWide(const wchar_t* wide, size_t count, std::string& bytes) {
    const std::u16string units(wide, wide + count);
    if (MGbkFromUtf16(units.data(), units.size(), bytes))
        return true;
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return false;
}
#endif
