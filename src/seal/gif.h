// CGif: the library's own GIF89a decoder for seal pictures. It reads the block structure, decodes
// every frame's LZW data into one colour index per pixel and keeps the screen size, the colour
// tables and the graphic-control values that the seal-image-file writers need.
//
// The input is untrusted: sizes are computed in size_t, a frame over kMaxGifFramePixels (and a
// load over kMaxGifTotalPixels) is refused, and the code reader never reads past the data.
// Why two GIF decoders: this one gives the seal writers the raw frame indices, colour tables
// and control values exactly as the file holds them; port/image.h (giflib) gives the picture
// operations a composed first frame as pixels, as the image class did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ql {

constexpr size_t kMaxGifFramePixels = size_t{64} << 20;   // 64 megapixels per frame
constexpr size_t kMaxGifTotalPixels = size_t{256} << 20;  // over all frames of one file
constexpr size_t kMaxGifFileBytes = size_t{256} << 20;

// The values of one graphic control extension. For the object the first field is the pending
// flag (an extension was read and not yet handed to an image); for a frame it says whether an
// extension preceded the image. A transparent index of kGifNoTransparentIndex means "none".
struct GifGraphicControl {
    int32_t nPresent = 0;
    int32_t nDisposal = 0;
    int32_t nUserInput = 0;
    int32_t nTransparencyFlag = 0;
    int32_t nDelay = 0;
    int32_t nTransparentIndex = 0;
};
constexpr int32_t kGifNoTransparentIndex = -1;

// A byte buffer taken from calloc, so that untouched pages of a large index buffer cost nothing
// and the pixels an early end leaves unwritten read as 0.
struct GifFreeDeleter {
    void operator()(uint8_t* p) const;
};
using GifBytes = std::unique_ptr<uint8_t[], GifFreeDeleter>;

// One image descriptor, in file order.
struct GifFrame {
    uint16_t nLeft = 0, nTop = 0, nWidth = 0, nHeight = 0;
    int32_t bLocalTable = 0;
    int32_t bInterlace = 0;  // kept; rows stay in the stored pass order
    int32_t bSort = 0;
    int32_t nLocalTableSize = 0;  // entries, 2^((packed & 7) + 1), set even without a table
    GifBytes pLocalTable;         // nLocalTableSize * 3 bytes R, G, B, only with bLocalTable
    GifBytes pIndices;            // nWidth * nHeight colour indices
    size_t nIndexCount = 0;       // bytes in pIndices
    GifGraphicControl gce;        // the extension that preceded this image, all 0 when none did
};

// The LZW string table of one frame: every entry is its prefix entry plus one byte, so an entry
// stands for a complete string without holding a copy of it.
struct GifLzwTable {
    static constexpr int kEntries = 4096;
    uint16_t prefix[kEntries];
    uint8_t suffix[kEntries];
    uint8_t first[kEntries];
    uint16_t length[kEntries];  // 0: no entry
};

class CGif {
public:
    CGif() = default;
    virtual ~CGif();
    CGif(const CGif&) = delete;
    CGif& operator=(const CGif&) = delete;

    // Loads the GIF file at `path`: 1 loaded, 0 not loaded. A loaded object is freed first.
    int VN_API_PARSE_PIC(const char* path);
    // The same over bytes in memory (the file's contents).
    int LoadFromMemory(const uint8_t* data, size_t size);

    // Without a destination: *pnLength = the size of a buffer for the bitmap. With one: copies
    // the first frame's indices, screen height rows of screen width bytes, and sets *pnLength to
    // their count. 0 without touching anything when there is no global colour table or the first
    // frame is narrower or lower than the screen.
    int GetBitmapData(uint8_t* pDest, size_t* pnLength) const;

    // Releases the frames; the object is then not loaded. Always 1.
    int FreeFrames();

    bool IsLoaded() const { return m_bLoaded != 0; }
    uint16_t ScreenWidth() const { return m_nScreenWidth; }
    uint16_t ScreenHeight() const { return m_nScreenHeight; }
    int BitDepth() const { return m_nBitDepth; }
    bool HasGlobalTable() const { return m_bGlobalTable != 0; }
    int ColourCount() const { return m_nColourCount; }
    const uint8_t* GlobalTable() const { return m_GlobalTable; }
    int FrameCount() const { return m_nFrameCount; }
    const GifFrame& Frame(int i) const { return m_pFrames[i]; }
    // The values of the last graphic control extension of the file (transparent index
    // kGifNoTransparentIndex when the file has none).
    const GifGraphicControl& GraphicControl() const { return m_gce; }

    // LZW helpers, as the decoder uses them: fill the single-byte entries below the clear code
    // (and empty the rest); add entry `index` = entry `prefix` plus `byte` (0 when the index is
    // 4096 or more).
    static int InitLzwTable(int nClearCode, GifLzwTable& table);
    static int AddLzwString(int index, GifLzwTable& table, int prefix, uint8_t byte);

    // The file's bytes as the block walks read them (defined with the decoder).
    class Reader;

private:
    int Load(Reader& in);
    int CountFrames(Reader& in);
    int VN_API_PARSE_PIC_ALL_FRAME(Reader& in);
    int DecodeLzwImage(Reader& in, GifFrame& frame);
    void FreeFrameArray();

    char m_szSignature[6] = {};
    uint16_t m_nScreenWidth = 0;
    uint16_t m_nScreenHeight = 0;
    uint8_t m_nPackedFlags = 0;
    uint8_t m_nBackground = 0;
    uint8_t m_nAspectRatio = 0;
    int32_t m_nFrameCount = 0;
    uint8_t m_bGlobalTable = 0;
    int32_t m_nBitDepth = 0;
    uint8_t m_GlobalTable[768] = {};
    int32_t m_nColourCount = 0;
    GifGraphicControl m_gce{0, 0, 0, 0, 0, kGifNoTransparentIndex};
    std::unique_ptr<GifFrame[]> m_pFrames;
    int32_t m_bLoaded = 0;
    size_t m_nPixelBudget = 0;  // pixels still allowed for the frames of the current load
};

}  // namespace ql
