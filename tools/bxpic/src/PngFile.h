// Reading and writing PNG files through libpng.
//
// A PNG becomes one of four formats: 8-bit grey and RGB give Gray8 and Rgb8,
// 16-bit grey and RGB give Gray16 and Rgb16 at 16 bits, with the words in the
// machine's byte order (PNG stores them big-endian). RGB is turned into the
// library's blue-first order on reading and back on writing. Palette and
// low-depth grey inputs are expanded, alpha and transparency are dropped; each
// of these changes is reported as a note.
#ifndef BXPIC_PNGFILE_H
#define BXPIC_PNGFILE_H

#include "Picture.h"

#include <string>
#include <vector>

namespace bxpic {

// Reads path; the notes say what was changed to fit the library's formats.
// Throws Error naming the file and the problem.
Picture ReadPng(const std::string& path, std::vector<std::string>* notes);

// ReadPng that prints its notes to standard error.
Picture LoadPng(const std::string& path);

// Writes pic (Gray8, Rgb8, Gray16 or Rgb16) to path through a temporary file
// beside it that is renamed into place, so that a failure leaves any earlier
// file at path as it was and no partial file behind. A picture of 9 to 15
// bits is written as 16-bit samples scaled up, with its depth recorded in the
// file's significant-bits chunk.
void SavePng(const std::string& path, const SBxPicBuf& pic);

}  // namespace bxpic

#endif  // BXPIC_PNGFILE_H
