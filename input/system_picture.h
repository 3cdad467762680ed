// Pictures in the formats that the system's own decoders read (the picture
// service, platform/picture_service.h): on Windows those of the Windows
// Imaging Component, such as TIFF, GIF, BMP, JPEG XR, and HEIF, AVIF, WebP
// and camera formats where their codecs are installed; none on Linux.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "input/decoders.h"
#include "raster/raster.h"

namespace lumivale {

// The decoder table's loader for them (TPictureLoader): the file read
// whole, the picture's size checked when the system's decoder tells it (the
// limits of every decoder, and no more pixels than the file's bytes can
// hold) before its pixels are allocated, then decoded straight into the
// raster's tracked memory, the load poll asked between bands of rows. Gives
// 24 bits, or 32 with straight alpha when some pixel is transparent, as
// stored, with the orientation the file's metadata records in Load. False
// for every failure; the raster is untouched when the failure comes before
// the pixels.
bool LoadSystemPicture(const std::string& fileName, QRaster& raster, QPictureLoad* load = nullptr);

// The table row's signature test: whether the system decodes the format
// that the first bytes Head[0..Size) show.
bool IsSystemPicture(const uint8_t* head, size_t size);

// The table row's extensions: those of the formats the system decodes.
void SystemPictureExtensions(std::vector<std::string>& extensions);

} // namespace lumivale
