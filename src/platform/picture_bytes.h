// What a picture file's first bytes say: which decoders may read it, and the EXIF orientation of
// a photo. Plain byte parsing, shared by the Windows picture loader and the native tests.
#ifndef LUNOXA_PICTURE_BYTES_H
#define LUNOXA_PICTURE_BYTES_H

#include <cstddef>

namespace picture_bytes {

// How many of a file's first bytes Sniff needs.
constexpr std::size_t SNIFF_BYTES = 44;

enum class Kind {
    None,  // begins like no format the program reads
    Png,
    Jpeg,
    Gif,
    Bmp,
    Tiff,
    Icon,
    Wmf,  // placeable or plain
    Emf,
};

Kind Sniff(const unsigned char* head, std::size_t size);

// Whether WIC reads the kind, and whether the OLE picture loader does.
bool ForWic(Kind kind);
bool ForOle(Kind kind);

// A TIFF header (at the start of a TIFF file, or of a JPEG's EXIF block): the byte order and the
// offset of the first directory; false when head is none.
bool TiffHeader(const unsigned char* head, std::size_t size, bool& bigEndian, unsigned long& firstDirectory);

// The orientation (1 to 8) that a TIFF directory gives in tag 274; 1 when it gives none, or an
// invalid one. ifd starts at the directory's entry count.
int DirectoryOrientation(const unsigned char* ifd, std::size_t size, bool bigEndian);

// The EXIF orientation of a JPEG from its first bytes (its APP1 block lies before the picture
// data); 1 when there is none in them.
int JpegOrientation(const unsigned char* head, std::size_t size);

// An orientation's upright transform: whether it swaps width and height, and where the source
// pixel (x, y) of a width x height picture goes in the upright one.
bool SwapsSides(int orientation);
void Upright(int orientation, long width, long height, long x, long y, long& toX, long& toY);

}  // namespace picture_bytes

#endif
