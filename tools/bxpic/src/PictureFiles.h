// Picture files of every kind bxpic knows: an input's kind comes from its
// content, an output's from its name's extension.
#ifndef BXPIC_PICTUREFILES_H
#define BXPIC_PICTUREFILES_H

#include "Picture.h"
#include "formats/PictureFormat.h"

#include <memory>
#include <string>
#include <vector>

namespace bxpic {

// PNG, JPEG and TIFF, in the order the messages name them.
const std::vector<const PictureFormat*>& PictureFormats();

// "PNG (.png), JPEG (.jpg, .jpeg) or TIFF (.tif, .tiff)", for messages.
std::string KindsText();

// The format that an output path's extension names (any letter case).
// Throws UsageError naming the kinds when the extension is missing or unknown.
const PictureFormat& FormatForOutput(const std::string& path);

// Reads path, whatever its kind; the notes say what was changed to fit the
// library's formats. Throws Error naming the file and the problem.
Picture ReadPicture(const std::string& path, std::vector<std::string>* notes);

// ReadPicture that prints its notes to standard error.
Picture LoadPicture(const std::string& path);

// The kind and header of path, without its pixels. Throws Error when the file
// cannot be opened or is of no known kind.
struct FileDescription
{
    const PictureFormat* format;
    PictureInfo info;
};
FileDescription DescribePicture(const std::string& path);

// Writes pic to path in the kind that the extension names, through a
// temporary file beside it that is renamed into place: a failure leaves any
// earlier file at path as it was and no partial file behind.
void SavePicture(const std::string& path, const SBxPicBuf& pic, const WriteSettings& settings = WriteSettings());
// The same for a picture that maker makes a part at a time.
void SaveMade(const std::string& path, const PictureMaker& maker, const WriteSettings& settings);

// Opens path, whatever its kind, to be read by rectangles (see
// PictureFormat::OpenRegions).
std::unique_ptr<RegionSource> OpenPictureRegions(const std::string& path, const RegionSettings& settings,
                                                 std::vector<std::string>* notes);

}  // namespace bxpic

#endif  // BXPIC_PICTUREFILES_H
