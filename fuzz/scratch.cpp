/*
 * Lists the harnesses by name and gives them a failing check and files in a scratch folder. The
 * first path asked for creates the folder; later ones share it until normal exit removes it. A
 * failed check aborts, which skips static destructors, so the folder stays behind with whatever it
 * holds.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "fuzz/harness.h"

namespace lumivale {

namespace {

// One folder per process, so parallel fuzz jobs and tests never share files.
struct QScratch {
  std::string Folder;
  QScratch() {
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string tmpl = std::string(base) + "/lumivale-fuzz-XXXXXX";
    // mkdtemp overwrites the X's in this buffer, so tmpl then holds the real folder name.
    if (!::mkdtemp(tmpl.data())) {
      std::perror("lumivale fuzz: mkdtemp");
      std::abort();
    }
    Folder = tmpl;
  }
  ~QScratch() {
    // Passing an error code keeps a failed deletion from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
  }
};

QScratch& Scratch() {
  static QScratch scratch;
  return scratch;
}

} // namespace

const QFuzzHarness FuzzHarnesses[] = {
    {"png", FuzzPngReader},       {"jpeg", FuzzJpegLoader},     {"picture", FuzzLoadPicture},
    {"ini", FuzzIniFile},         {"cmdline", FuzzCommandLine}, {"iniint", FuzzIniInteger},
    {"escapes", FuzzTextEscapes}, {"webp", FuzzWebpLoader},     {"heif", FuzzHeifLoader},
    {"tiff", FuzzTiffLoader},     {"gif", FuzzGifLoader},       {"exif", FuzzExifReader},
    {"round", FuzzRoundReader},
};
const size_t FuzzHarnessCount = sizeof(FuzzHarnesses) / sizeof(FuzzHarnesses[0]);

void FuzzCheck(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "lumivale fuzz check failed: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

std::string FuzzScratchPath(const std::string& name) {
  return Scratch().Folder + "/" + name;
}

void FuzzWriteFile(const std::string& path, const void* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  FuzzCheck(f != nullptr, "the scratch file can be written");
  // Empty input still leaves an empty file, since opening with "wb" creates or truncates it.
  if (size > 0)
    FuzzCheck(std::fwrite(data, 1, size, f) == size, "the scratch file takes the input");
  // Buffered bytes may be written only here, so a full disk can show up this late.
  FuzzCheck(std::fclose(f) == 0, "the scratch file closes");
}

} // namespace lumivale
