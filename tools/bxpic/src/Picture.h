// Pictures as the host holds them: an owning wrapper around SBxPicBuf whose
// block always comes from the library's own ReinitHeap and goes back through
// DoneHeap, and the error type that every part of bxpic reports through.
#ifndef BXPIC_PICTURE_H
#define BXPIC_PICTURE_H

#include <BxPicBufAPI.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace bxpic {

// A failure that ends the command: the message is printed as one line.
class Error : public std::runtime_error
{
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// A wrong command line: printed like Error, with a pointer to --help.
class UsageError : public Error
{
public:
    explicit UsageError(const std::string& message) : Error(message) {}
};

// The largest block a record can describe: nSize is a 32-bit signed count.
constexpr std::int64_t kMaxPictureBytes = 0x7fffffff;

// Owns one pixel block. Move-only, so a block is released exactly once.
class Picture
{
public:
    Picture() { CBxPicBufAPI::Init(pic_); }
    // A new picture of the given size and format; throws Error when the size
    // cannot be described or the heap cannot supply the block.
    Picture(int nWidth, int nHeight, int nComp, int nBpc) : Picture() { Reset(nWidth, nHeight, nComp, nBpc); }
    ~Picture() { CBxPicBufAPI::DoneHeap(pic_); }
    Picture(Picture&& other) noexcept : pic_(other.pic_) { CBxPicBufAPI::Init(other.pic_); }
    Picture& operator=(Picture&& other) noexcept
    {
        if (this != &other) {
            CBxPicBufAPI::DoneHeap(pic_);
            pic_ = other.pic_;
            CBxPicBufAPI::Init(other.pic_);
        }
        return *this;
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    void Reset(int nWidth, int nHeight, int nComp, int nBpc)
    {
        if (nWidth <= 0 || nHeight <= 0 || nComp <= 0 || nBpc <= 0)
            throw Error("a picture needs a positive width and height");
        const std::int64_t row = static_cast<std::int64_t>(nWidth) * ((nBpc + 7) / 8) * nComp;
        if (row > kMaxPictureBytes || row * nHeight > kMaxPictureBytes)
            throw Error("a picture of " + std::to_string(nWidth) + "x" + std::to_string(nHeight) +
                        " pixels does not fit in 2 GiB");
        CBxPicBufAPI::ReinitHeap(pic_, nWidth, nHeight, nComp, nBpc);
        if (pic_.pData == nullptr) {
            CBxPicBufAPI::Init(pic_);
            throw Error("out of memory for a picture of " + std::to_string(nWidth) + "x" +
                        std::to_string(nHeight) + " pixels");
        }
    }

    // A new picture with the same size and format as model.
    static Picture Like(const SBxPicBuf& model)
    {
        return Picture(model.nWidth, model.nHeight, model.nComp, static_cast<int>(model.nBpc));
    }

    SBxPicBuf& Buf() { return pic_; }
    const SBxPicBuf& Buf() const { return pic_; }
    int Width() const { return pic_.nWidth; }
    int Height() const { return pic_.nHeight; }
    int Comp() const { return pic_.nComp; }
    unsigned int Bpc() const { return pic_.nBpc; }
    bool Empty() const { return pic_.pData == nullptr; }
    unsigned char* Row(int y) { return pic_.pData + static_cast<std::ptrdiff_t>(y) * pic_.nStride; }
    const unsigned char* Row(int y) const { return pic_.pData + static_cast<std::ptrdiff_t>(y) * pic_.nStride; }

private:
    SBxPicBuf pic_;
};

// "Gray8", "Rgb16 (12 bits)" and the like, for messages.
std::string FormatName(const SBxPicBuf& pic);
// "640x480"
std::string SizeText(int nWidth, int nHeight);

}  // namespace bxpic

#endif  // BXPIC_PICTURE_H
