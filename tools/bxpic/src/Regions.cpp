/*
 * Moves rectangles of pixels between picture records, a temporary file and a cache of decoded
 * pieces. SubRecord makes views that share their parent's pixels. MemorySource and RawRows both
 * answer Read by filling a caller's record from its row 0, one from memory, the other from a file
 * of uncompressed rows where an offset follows from row, column and shape. PieceCache keeps recent
 * pieces up to a byte limit; its lock guards the bookkeeping but is not held while a piece is
 * decoded.
 */
#include "Regions.h"

#include "OutputFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace bxpic {

// The result keeps the parent's stride and owns nothing: it is valid only while the parent's block
// lives and must not be released. The rectangle is not checked against the picture.
SBxPicBuf SubRecord(const SBxPicBuf& pic, int x, int y, int w, int h)
{
    // Bytes per sample are rounded up: 12 bits take (12 + 7) / 8 = 2 bytes, so a pixel of 3
    // components takes 6 and x = 10 lies 60 bytes into the row.
    const std::ptrdiff_t pixel = static_cast<std::ptrdiff_t>(pic.nComp) * ((pic.nBpc + 7) / 8);
    SBxPicBuf sub = pic;
    sub.pData = pic.pData + static_cast<std::ptrdiff_t>(y) * pic.nStride + x * pixel;
    sub.nWidth = w;
    sub.nHeight = h;
    return sub;
}

namespace {

std::size_t PixelBytesOf(const SBxPicBuf& pic)
{
    return static_cast<std::size_t>(pic.nComp) * ((pic.nBpc + 7) / 8);
}

}  // namespace

void CopyPixels(const SBxPicBuf& from, SBxPicBuf& into)
{
    // Only pixel bytes are copied, not row padding, so the two strides may differ. into must have
    // the same format and at least the same size.
    const std::size_t row = static_cast<std::size_t>(from.nWidth) * PixelBytesOf(from);
    for (int y = 0; y < from.nHeight; ++y)
        std::memcpy(into.pData + static_cast<std::ptrdiff_t>(y) * into.nStride,
                    from.pData + static_cast<std::ptrdiff_t>(y) * from.nStride, row);
}

// The pixels are not copied, so the picture's block must outlive this source.
MemorySource::MemorySource(const SBxPicBuf& pic) : pic_(pic)
{
    shape_ = Shape{pic.nWidth, pic.nHeight, pic.nComp, pic.nBpc};
}

void MemorySource::Read(const CBxRect<int>& rect, SBxPicBuf& into)
{
    const std::size_t pixel = PixelBytesOf(pic_);
    // rect is in picture coordinates and must lie inside the picture; nothing is clipped.
    for (int y = rect.top; y < rect.bottom; ++y)
        std::memcpy(into.pData + static_cast<std::ptrdiff_t>(y - rect.top) * into.nStride,
                    pic_.pData + static_cast<std::ptrdiff_t>(y) * pic_.nStride + rect.left * pixel,
                    static_cast<std::size_t>(rect.Width()) * pixel);
}

std::string TemporaryFolder(const std::string& outputPath)
{
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    if (tmp != nullptr && tmp[0] != '\0')
        return tmp;
    const std::string::size_type slash = outputPath.rfind('/');
    // "a/b.png" gives "a", "b.png" gives "." and "/b.png" gives "/", where cutting at the slash
    // would leave an empty name.
    return slash == std::string::npos ? "." : outputPath.substr(0, slash == 0 ? 1 : slash);
}

RawRows::RawRows(const Shape& shape, const std::string& folder, const std::string& what)
    : folder_(folder), what_(what)
{
    shape_ = shape;
    fd_ = OpenNamelessFile(folder);
    if (fd_ < 0) {
        const int err = errno;
        throw Error("cannot make a temporary copy of " + what + " in " + folder + ": " + std::strerror(err));
    }
}

RawRows::~RawRows()
{
    // The file has no name, so closing it is all the removal it needs.
    if (fd_ >= 0)
        close(fd_);
}

void RawRows::Write(int y, int x, const unsigned char* bytes, std::size_t count)
{
    // With 300-byte rows and 3-byte pixels, row 2, column 5 starts at 2 * 300 + 5 * 3 = 615.
    off_t at = static_cast<off_t>(y * shape_.RowBytes() + x * shape_.PixelBytes());
    while (count > 0) {
        // pwrite may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t done = pwrite(fd_, bytes, count, at);
        if (done <= 0) {
            // A result of 0 sets no errno; treating it as a full disk keeps the loop from running
            // forever.
            const int err = done < 0 ? errno : ENOSPC;
            if (err == EINTR)
                continue;
            throw Error("cannot write the temporary copy of " + what_ + " in " + folder_ + ": " +
                        std::strerror(err));
        }
        bytes += done;
        count -= static_cast<std::size_t>(done);
        at += done;
    }
}

void RawRows::Read(const CBxRect<int>& rect, SBxPicBuf& into)
{
    const std::size_t pixel = static_cast<std::size_t>(shape_.PixelBytes());
    for (int y = rect.top; y < rect.bottom; ++y) {
        unsigned char* to = into.pData + static_cast<std::ptrdiff_t>(y - rect.top) * into.nStride;
        std::size_t count = static_cast<std::size_t>(rect.Width()) * pixel;
        off_t at = static_cast<off_t>(y * shape_.RowBytes() + rect.left * shape_.PixelBytes());
        while (count > 0) {
            const ssize_t done = pread(fd_, to, count, at);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0) {
                // 0 means the end of the file, so the rectangle reaches past the last byte
                // written; it is reported as an I/O error.
                const int err = done < 0 ? errno : EIO;
                throw Error("cannot read the temporary copy of " + what_ + " in " + folder_ + ": " +
                            std::strerror(err));
            }
            to += done;
            count -= static_cast<std::size_t>(done);
            at += done;
        }
    }
}

// Returns the piece for index, calling decode only when it is not held. decode must return a
// non-null piece, since its size is read.
PieceCache::Piece PieceCache::Get(std::int64_t index, const std::function<Piece()>& decode)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = entries_.find(index);
        if (it != entries_.end()) {
            // Moves the entry to the front as the most recently used; splice keeps the stored
            // iterator valid.
            uses_.splice(uses_.begin(), uses_, it->second.use);
            return it->second.piece;
        }
    }
    // Runs without the lock so that other threads can use the cache meanwhile; two threads may
    // therefore decode the same index. If decode throws, the cache is unchanged.
    Piece piece = decode();
    std::lock_guard<std::mutex> lock(mutex_);
    // Counts duplicate decodes too, even though their result is dropped below.
    ++decoded_;
    const auto it = entries_.find(index);
    if (it != entries_.end())
        return it->second.piece;  // another thread decoded it meanwhile
    uses_.push_front(index);
    entries_.emplace(index, Entry{piece, uses_.begin()});
    held_ += static_cast<std::int64_t>(piece->size());
    // Drops the least recently used first: with a limit of 100, holding 60 and 30 and adding 40
    // makes 130, so the 60 goes and 70 remain. A piece larger than the limit empties the cache,
    // itself included, but is still returned.
    while (held_ > limit_ && !uses_.empty()) {
        const auto last = entries_.find(uses_.back());
        held_ -= static_cast<std::int64_t>(last->second.piece->size());
        entries_.erase(last);
        uses_.pop_back();
    }
    return piece;
}

std::int64_t PieceCache::Decoded() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return decoded_;
}

}  // namespace bxpic
