// The demo's gallery: a synthesised test picture and what each family of the
// library does to it, with an HTML contact sheet naming the calls.
#ifndef BXPIC_GALLERY_H
#define BXPIC_GALLERY_H

#include "Picture.h"

#include <string>

namespace bxpic {

// Writes the gallery into folder, made if missing.
void RunDemo(const std::string& folder);
// The built-in test picture, Rgb8.
Picture MakeTestPicture(int nWidth, int nHeight);

}  // namespace bxpic

#endif  // BXPIC_GALLERY_H
