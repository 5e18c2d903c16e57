/*
 * Decodes a GIF89a image into one buffer of colour indices per frame. VN_API_PARSE_PIC reads the
 * file and passes its bytes to LoadFromMemory, which runs Load over a Reader. Load takes the
 * header and global table, lets CountFrames walk the blocks to size the frame array, then walks
 * them again from the same position to decode each image. A graphic control extension waits in
 * m_gce until the next image takes it, and the frames of one load share m_nPixelBudget. A failed
 * load leaves no frames and m_bLoaded at 0, which GetBitmapData checks first.
 */
#include "seal/gif.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "foundation/log.h"
#include "port/files.h"

namespace ql {

// The buffers come from calloc, so they must go back through free; the default delete[] would not
// match.
void GifFreeDeleter::operator()(uint8_t* p) const { std::free(p); }

namespace {

// A size of 0 still asks for one byte, so null means out of memory and nothing else. A frame 0
// pixels wide gets a valid, empty buffer.
GifBytes AllocateZeroed(size_t size) {
    return GifBytes(static_cast<uint8_t*>(std::calloc(size ? size : 1, 1)));
}

constexpr uint8_t kIntroExtension = 0x21;
constexpr uint8_t kIntroImage = 0x2C;
constexpr uint8_t kIntroTrailer = 0x3B;
constexpr uint8_t kLabelPlainText = 0x01;
constexpr uint8_t kLabelGraphicControl = 0xF9;
constexpr uint8_t kLabelComment = 0xFE;
constexpr uint8_t kLabelApplication = 0xFF;

// The graphic control label is left out because the decoding walk reads its values. A label that
// is neither that nor one of these makes both walks give up.
bool IsSkippedExtension(int label) {
    return label == kLabelPlainText || label == kLabelComment || label == kLabelApplication;
}

}  // namespace

// The file's bytes with a read position, as the decoder walks them. Reads past the end answer
// short; a skip past the end leaves the position at the end.
class CGif::Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t Tell() const { return pos_; }
    // Every move keeps pos_ at or below size_, so the subtraction size_ - pos_ elsewhere in the
    // class cannot wrap.
    void Seek(size_t pos) { pos_ = pos < size_ ? pos : size_; }
    // Comparing n with the bytes left, instead of adding it to pos_ first, avoids an overflow of
    // the sum.
    void Skip(size_t n) { pos_ = n < size_ - pos_ ? pos_ + n : size_; }
    // Without the test for an empty input, size_ - 1 would wrap to the largest size_t.
    bool AtLastByte() const { return size_ > 0 && pos_ == size_ - 1; }
    // The next byte, or -1 at the end.
    int ReadByte() { return pos_ < size_ ? data_[pos_++] : -1; }
    // Copies what is left when fewer than n bytes remain, so callers compare the result with n to
    // notice a cut-off file.
    size_t Read(uint8_t* dst, size_t n) {
        size_t got = n < size_ - pos_ ? n : size_ - pos_;
        std::memcpy(dst, data_ + pos_, got);
        pos_ += got;
        return got;
    }
    // Skips a chain of data sub-blocks up to its 0 terminator. Standing on the last byte of the
    // file ends the chain there (that byte is left for the block walk).
    void SkipSubBlocks() {
        for (;;) {
            // If the terminator is missing and the trailer 0x3B follows directly, that byte would
            // otherwise be taken as a length of 59 and the walk would miss the trailer.
            if (AtLastByte()) return;
            int n = ReadByte();
            if (n <= 0) return;
            Skip(static_cast<size_t>(n));
        }
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

namespace {

// Reads LZW codes, least significant bit first, from the image data sub-blocks. The window holds
// the bytes carried over and the sub-block behind them, plus zero padding, so reading the 32-bit
// word at the current byte never leaves the window; a code is only taken when all of its bits
// are data.
class LzwCodeReader {
public:
    explicit LzwCodeReader(CGif::Reader& in);
    // False when the data is exhausted and fewer bits than `width` remain.
    bool Next(int width, int& code);
    // After the end code: skip what is left of the image's sub-blocks.
    void SkipRest(CGif::Reader& in) {
        // An exhausted reader has already consumed the 0 terminator or met the file's end.
        // Skipping again would swallow the blocks behind the image.
        if (!exhausted_) in.SkipSubBlocks();
        exhausted_ = true;
    }

private:
    void Refill();

    CGif::Reader& in_;
    // Room for at most 4 bytes carried over, the longest sub-block of 255, and 4 bytes of padding.
    // With pos_ at most 259, a 4-byte read ends at index 262, the last one.
    uint8_t window_[4 + 255 + 4] = {};
    size_t avail_ = 0;  // data bytes in the window
    size_t pos_ = 0;    // byte of the next code
    int bit_ = 0;       // bit offset inside that byte
    bool exhausted_ = false;
};

LzwCodeReader::LzwCodeReader(CGif::Reader& in) : in_(in) {}

// Moves the unread bytes to the front and appends the next sub-block. bit_ stays unchanged, since
// the byte it refers to is moved along and now stands at index 0.
void LzwCodeReader::Refill() {
    size_t rest = avail_ - pos_;
    std::memmove(window_, window_ + pos_, rest);
    pos_ = 0;
    avail_ = rest;
    int n = in_.ReadByte();
    if (n <= 0) {
        exhausted_ = true;
    } else {
        size_t got = in_.Read(window_ + avail_, static_cast<size_t>(n));
        avail_ += got;
        if (got < static_cast<size_t>(n)) exhausted_ = true;  // the file ends inside the block
    }
    std::memset(window_ + avail_, 0, sizeof window_ - avail_);
}

// Refills while 4 bytes or fewer are left, repeatedly when sub-blocks are tiny, so a code may
// straddle sub-blocks. The widest code, 12 bits at offset 7, spans 19 bits and fits the 32-bit
// word.
bool LzwCodeReader::Next(int width, int& code) {
    while (!exhausted_ && avail_ - pos_ <= 4) Refill();
    // With 2 bytes left and bit_ at 5 there are 11 bits: a 9-bit code can still be read, a 12-bit
    // code cannot.
    size_t bitsLeft = (avail_ - pos_) * 8 - static_cast<size_t>(bit_);
    if (bitsLeft < static_cast<size_t>(width)) return false;
    uint32_t word = uint32_t{window_[pos_]} | uint32_t{window_[pos_ + 1]} << 8 |
                    uint32_t{window_[pos_ + 2]} << 16 | uint32_t{window_[pos_ + 3]} << 24;
    code = static_cast<int>((word >> bit_) & ((1u << width) - 1));
    // A 9-bit code read at offset 5 brings bit_ to 14, which moves pos_ on by 1 byte and leaves an
    // offset of 6.
    bit_ += width;
    pos_ += static_cast<size_t>(bit_ / 8);
    bit_ %= 8;
    return true;
}

// Writes the string of `entry` (length `len`) to dst[0..len).
void WriteString(const GifLzwTable& t, int entry, size_t len, uint8_t* dst) {
    // The chain yields the last byte first, so the string is filled from its end. For "ABC" the
    // entry gives C, its prefix B, and that one's prefix A. `len` must be the entry's true length.
    for (size_t i = len; i > 0; --i) {
        dst[i - 1] = t.suffix[entry];
        entry = t.prefix[entry];
    }
}

}  // namespace

CGif::~CGif() { FreeFrames(); }

// With a clear code of 4, entries 0 to 3 become strings of length 1 and the rest, clear and end
// code included, get length 0.
int CGif::InitLzwTable(int nClearCode, GifLzwTable& table) {
    for (int i = 0; i < GifLzwTable::kEntries; ++i) {
        bool single = i < nClearCode;
        table.prefix[i] = 0;
        table.suffix[i] = single ? static_cast<uint8_t>(i) : 0;
        table.first[i] = table.suffix[i];
        table.length[i] = single ? 1 : 0;
    }
    return 1;
}

// The prefix entry must already exist, because its first byte and length are carried into the new
// one. That spares the decoder a walk down the chain to find them.
int CGif::AddLzwString(int index, GifLzwTable& table, int prefix, uint8_t byte) {
    if (index < 0 || index >= GifLzwTable::kEntries) return 0;
    table.prefix[index] = static_cast<uint16_t>(prefix);
    table.suffix[index] = byte;
    table.first[index] = table.first[prefix];
    table.length[index] = static_cast<uint16_t>(table.length[prefix] + 1);
    return 1;
}

int CGif::DecodeLzwImage(Reader& in, GifFrame& frame) {
    // Widening before the multiplication matters: 65535 * 65535 does not fit an int.
    size_t pixels = size_t{frame.nWidth} * frame.nHeight;
    if (pixels > kMaxGifFramePixels || pixels > m_nPixelBudget) {
        OutputDebugPrintf("CGif::DecodeLzwImage...frame of %zu pixels refused", pixels);
        return 0;
    }
    // Charged before anything is allocated and never below 0 after the check above. Four frames of
    // 64 megapixels use up the budget of 256, and a fifth is refused.
    m_nPixelBudget -= pixels;
    std::unique_ptr<GifLzwTable> table(new (std::nothrow) GifLzwTable);
    GifBytes indices = AllocateZeroed(pixels);
    if (!table || !indices) return 0;

    int m = in.ReadByte();
    // The upper bound keeps the starting width within 12 bits and the first free entry inside the
    // table. For m = 8 the clear code is 256, the end code 257, the first free entry 258 and the
    // width 9.
    if (m < 2 || m > 11) return 0;
    const int clearCode = 1 << m;
    const int endCode = clearCode + 1;
    int nextFree = clearCode + 2;
    int width = m + 1;
    InitLzwTable(clearCode, *table);
    GifLzwTable& t = *table;

    LzwCodeReader codes(in);
    uint8_t* out = indices.get();
    size_t written = 0;
    int code = 0;
    for (;;) {
        // The first code of the stream or after a clear code: a literal.
        do {
            if (!codes.Next(width, code)) goto done;
        } while (code == clearCode);
        // After a clear the table holds no strings, so a code above the literals has nothing to
        // expand. The second test keeps surplus codes from writing past the buffer.
        if (code >= endCode || written >= pixels) return 0;
        out[written++] = static_cast<uint8_t>(code);
        int prev = code;

        for (;;) {
            if (!codes.Next(width, code)) goto done;
            if (code == clearCode) {
                // Only the strings added since the last clear go: the single bytes stay, and a
                // stream that clears every few codes does not pay for the whole table each time.
                for (int i = clearCode + 2; i < nextFree; ++i) t.length[i] = 0;
                // With a clear code of 256, codes go back to 9 bits and new strings start at 258
                // again. The break returns to the outer loop, because the next code has no
                // predecessor to build on.
                width = m + 1;
                nextFree = clearCode + 2;
                break;
            }
            if (code == endCode) {
                // Leaves the file reader behind the image's last sub-block, where the block walk
                // continues.
                codes.SkipRest(in);
                goto done;
            }
            uint8_t newByte;
            if (t.length[code] != 0) {
                size_t len = t.length[code];
                // Subtracting instead of adding keeps the test free of overflow. A string that
                // does not fit the remaining pixels fails the frame.
                if (len > pixels - written) return 0;
                WriteString(t, code, len, out + written);
                written += len;
                newByte = t.first[code];
            } else if (code == nextFree) {
                // The code names the very entry this step is about to add, which is the previous
                // string plus its own first byte. With m = 2, the codes 4, 1, 6 clear the table,
                // write index 1, then write 1 1 for entry 6.
                size_t len = size_t{t.length[prev]} + 1;
                if (len > pixels - written) return 0;
                WriteString(t, prev, len - 1, out + written);
                out[written + len - 1] = t.first[prev];
                written += len;
                newByte = t.first[prev];
            } else {
                return 0;
            }
            // The new entry is the previous string plus the first byte of the current one, so it
            // can be made once the current code is resolved.
            if (!AddLzwString(nextFree, t, prev, newByte)) return 0;
            ++nextFree;
            // The width grows as soon as the next free entry needs another bit: after entry 511 is
            // added, codes are read with 10 bits instead of 9. It stops at 12, the width that
            // covers all 4096 entries.
            if (nextFree == (1 << width) && width < 12) ++width;
            prev = code;
        }
    }
done:
    // Also reached when the data ends without an end code: the picture is accepted, with the
    // unwritten pixels at index 0. nIndexCount is the full pixel count, not the number written.
    frame.pIndices = std::move(indices);
    frame.nIndexCount = pixels;
    return 1;
}

// Counts image blocks without decoding them. An unknown block or label gives 0 even after images
// were found, so the whole file is refused; a file that merely stops early keeps its count.
int CGif::CountFrames(Reader& in) {
    size_t start = in.Tell();
    int count = 0;
    for (bool walking = true; walking;) {
        int b = in.ReadByte();
        switch (b) {
            case -1:
            case kIntroTrailer:
                walking = false;
                break;
            // Stray zero bytes are passed over, such as a terminator that SkipSubBlocks left
            // standing at the file's end.
            case 0x00:
                break;
            case kIntroExtension: {
                int label = in.ReadByte();
                if (label < 0) {
                    walking = false;
                } else if (label == kLabelGraphicControl || IsSkippedExtension(label)) {
                    in.SkipSubBlocks();
                } else {
                    return 0;
                }
                break;
            }
            case kIntroImage: {
                ++count;
                // Passes position and size, four 16-bit values, to reach the descriptor's packed
                // byte.
                in.Skip(8);
                int packed = in.ReadByte();
                if (packed < 0) {
                    walking = false;
                    break;
                }
                // The table has 3 bytes for each of 2^((packed & 7) + 1) colours: a packed byte of
                // 0x87 skips 3 << 8 = 768 bytes.
                if (packed & 0x80) in.Skip(size_t{3} << ((packed & 7) + 1));
                // The byte before the sub-blocks is the LZW minimum code size, which is not a
                // block length.
                in.Skip(1);
                in.SkipSubBlocks();
                break;
            }
            default:
                return 0;
        }
    }
    in.Seek(start);
    return count;
}

int CGif::VN_API_PARSE_PIC_ALL_FRAME(Reader& in) {
    size_t start = in.Tell();
    int nFrame = 0;
    // nFrame is raised before a frame is filled, so this also releases what a half-read frame
    // already holds.
    auto fail = [&] {
        for (int i = 0; i < nFrame; ++i) {
            m_pFrames[i].pLocalTable.reset();
            m_pFrames[i].pIndices.reset();
            m_pFrames[i].nIndexCount = 0;
        }
        return 0;
    };
    for (bool walking = true; walking;) {
        int b = in.ReadByte();
        switch (b) {
            case -1:
            case kIntroTrailer:
                walking = false;
                break;
            case 0x00:
                break;
            case kIntroExtension: {
                int label = in.ReadByte();
                if (label < 0) {
                    walking = false;
                } else if (label == kLabelGraphicControl) {
                    for (;;) {
                        if (in.AtLastByte()) break;
                        int n = in.ReadByte();
                        if (n <= 0) break;
                        // The values come in a sub-block of 4 bytes; one of another length is
                        // skipped by its own length. If several fit, the last one wins.
                        if (n != 4) {
                            in.Skip(static_cast<size_t>(n));
                            continue;
                        }
                        uint8_t v[4];
                        if (in.Read(v, 4) < 4) break;
                        m_gce.nPresent = 1;
                        // A first byte of 0x09 gives disposal 2, no user input and the
                        // transparency flag set.
                        m_gce.nDisposal = (v[0] >> 2) & 7;
                        m_gce.nUserInput = (v[0] >> 1) & 1;
                        m_gce.nTransparencyFlag = v[0] & 1;
                        m_gce.nDelay = v[1] | v[2] << 8;
                        // Stored whatever the transparency flag says, so the flag has to be looked
                        // at as well.
                        m_gce.nTransparentIndex = v[3];
                    }
                } else if (IsSkippedExtension(label)) {
                    in.SkipSubBlocks();
                } else {
                    return fail();
                }
                break;
            }
            case kIntroImage: {
                // The array was sized by a walk that skips image data, while this one decodes it
                // and may come out at a different byte in a damaged file. The check keeps the
                // index inside the array.
                if (nFrame >= m_nFrameCount) return fail();
                GifFrame& f = m_pFrames[nFrame++];
                uint8_t d[9];
                if (in.Read(d, 9) < 9) return fail();  // a descriptor cut off by the file's end
                f.nLeft = static_cast<uint16_t>(d[0] | d[1] << 8);
                f.nTop = static_cast<uint16_t>(d[2] | d[3] << 8);
                f.nWidth = static_cast<uint16_t>(d[4] | d[5] << 8);
                f.nHeight = static_cast<uint16_t>(d[6] | d[7] << 8);
                f.bLocalTable = (d[8] >> 7) & 1;
                f.bInterlace = (d[8] >> 6) & 1;
                f.bSort = (d[8] >> 5) & 1;
                f.nLocalTableSize = 1 << ((d[8] & 7) + 1);
                if (f.bLocalTable) {
                    size_t bytes = size_t(f.nLocalTableSize) * 3;
                    f.pLocalTable = AllocateZeroed(bytes);
                    if (!f.pLocalTable || in.Read(f.pLocalTable.get(), bytes) < bytes) return fail();
                }
                if (!DecodeLzwImage(in, f)) return fail();
                // The extension belongs to the next image alone, so its flag is cleared once
                // copied and a later image without one keeps zeros. The other values stay in m_gce
                // for GraphicControl().
                if (m_gce.nPresent) {
                    f.gce = m_gce;
                    m_gce.nPresent = 0;
                }
                break;
            }
            default:
                return fail();
        }
    }
    in.Seek(start);
    return 1;
}

int CGif::Load(Reader& in) {
    if (m_bLoaded) FreeFrames();
    // The pending extension, pixel budget and frame count are reset before the first read, so
    // nothing of them carries over from an earlier load, even if the header proves too short.
    m_gce = GifGraphicControl{0, 0, 0, 0, 0, kGifNoTransparentIndex};
    m_nPixelBudget = kMaxGifTotalPixels;
    m_nFrameCount = 0;

    uint8_t h[13];
    if (in.Read(h, sizeof h) < sizeof h) {
        OutputDebugPrintf("VN_API_PARSE_PIC...2:short header");
        return 0;
    }
    std::memcpy(m_szSignature, h, 6);
    m_nScreenWidth = static_cast<uint16_t>(h[6] | h[7] << 8);
    m_nScreenHeight = static_cast<uint16_t>(h[8] | h[9] << 8);
    m_nPackedFlags = h[10];
    m_nBackground = h[11];
    m_nAspectRatio = h[12];
    if (std::memcmp(m_szSignature, "GIF89a", 6) != 0) {
        OutputDebugPrintf("VN_API_PARSE_PIC...3:not GIF89a");
        return 0;
    }
    m_bGlobalTable = (m_nPackedFlags >> 7) & 1;
    // Shifts the global table flag, bit 7, down to the value 8: the depth is 8 with a global table
    // and 0 without one. GetBitmapData relies on that 0 to refuse.
    m_nBitDepth = (m_nPackedFlags >> 4) & 8;
    m_nColourCount = 1 << ((m_nPackedFlags & 7) + 1);
    if (m_bGlobalTable) {
        size_t bytes = size_t(m_nColourCount) * 3;
        // At most 256 colours of 3 bytes, 768 in all, which is exactly the size of m_GlobalTable.
        if (in.Read(m_GlobalTable, bytes) < bytes) return 0;
    }
    int count = CountFrames(in);
    OutputDebugPrintf("VN_API_PARSE_PIC...4:%d frames", count);
    if (count <= 0) return 0;
    m_pFrames.reset(new (std::nothrow) GifFrame[static_cast<size_t>(count)]);
    if (!m_pFrames) return 0;
    m_nFrameCount = count;
    if (!VN_API_PARSE_PIC_ALL_FRAME(in)) {
        OutputDebugPrintf("VN_API_PARSE_PIC...5:frames not decoded");
        // FreeFrames would do nothing here, because m_bLoaded is still 0; the array has to be
        // dropped directly.
        FreeFrameArray();
        return 0;
    }
    m_bLoaded = 1;
    return 1;
}

// Null data is treated as empty and fails at the header. The bytes are needed during the call
// alone, since the frames hold their own buffers.
int CGif::LoadFromMemory(const uint8_t* data, size_t size) {
    try {
        Reader in(data, data ? size : 0);
        return Load(in);
    } catch (const std::exception& e) {
        OutputDebugPrintf("VN_API_PARSE_PIC...error:%s", e.what());
        FreeFrameArray();
        return 0;
    }
}

int CGif::VN_API_PARSE_PIC(const char* path) {
    // The old picture goes before the path is even looked at, so a null or unreadable path also
    // leaves the object not loaded.
    if (m_bLoaded) FreeFrames();
    OutputDebugPrintf("VN_API_PARSE_PIC...1:%s", path ? path : "");
    if (!path) return 0;
    std::string bytes;
    try {
        if (!port::ReadWholeFile(path, bytes, kMaxGifFileBytes)) {
            OutputDebugPrintf("VN_API_PARSE_PIC...1:cannot read the file");
            return 0;
        }
    } catch (const std::exception& e) {
        OutputDebugPrintf("VN_API_PARSE_PIC...1:%s", e.what());
        return 0;
    }
    return LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

int CGif::GetBitmapData(uint8_t* pDest, size_t* pnLength) const {
    if (!m_bLoaded || m_nBitDepth == 0 || m_nFrameCount < 1 || !pnLength) return 0;
    const GifFrame& f = m_pFrames[0];
    const size_t w = m_nScreenWidth, h = m_nScreenHeight;
    // Each copied row takes w indices from the frame, so a smaller frame would be read past its
    // rows or its end.
    if (!f.pIndices || f.nWidth < w || f.nHeight < h) return 0;
    // The size asked for counts rows padded to 4 bytes, the copy below writes them unpadded. For 5
    // by 3 pixels the query gives 3 * 8 = 24, the copy fills 15. The incoming *pnLength is not
    // read as a capacity.
    if (!pDest) {
        *pnLength = h * ((w * size_t(m_nBitDepth) + 31) / 32 * 4);
        return 1;
    }
    // Rows are taken with the frame's own width, so a frame wider than the screen keeps its
    // rows apart.
    for (size_t y = 0; y < h; ++y) std::memcpy(pDest + y * w, f.pIndices.get() + y * f.nWidth, w);
    *pnLength = w * h;
    return 1;
}

// Array and count are cleared together, so FrameCount() never promises frames that are gone.
void CGif::FreeFrameArray() {
    m_pFrames.reset();
    m_nFrameCount = 0;
}

// Calling it again is harmless. Screen size, global table and graphic control values stay readable
// afterwards.
int CGif::FreeFrames() {
    if (!m_bLoaded) return 1;
    m_bLoaded = 0;
    FreeFrameArray();
    return 1;
}

}  // namespace ql
