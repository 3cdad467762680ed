// A photo library catalogued: 100,000 empty picture files in 1,000 folders
// (ten years of a hundred events each), listed by the show's folder walk and,
// side by side, by find and sort, the way a shell lists the same pictures
// without regard to case. The walk also reports the peak resident memory it
// added, measured in a child process of its own, and is measured again in a
// locale that decodes UTF-8. Beside it, the round the show remembers over the
// same library, written and recalled.
//
//   build-rel/bench/bench_catalogue --benchmark_min_time=2
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <string>

#include "slideshow/catalogue.h"
#include "slideshow/photosaver.h"
#include "slideshow/round.h"
#include "support/fixtures.h"

namespace {

using namespace lumivale;

constexpr int Years = 10, EventsPerYear = 100, PicturesPerEvent = 100;
constexpr int Pictures = Years * EventsPerYear * PicturesPerEvent;

// The library, made once and removed when the program ends.
struct QLibrary {
  testing::QScratchDir dir;
  std::string photos = dir.Path("photos");
  QLibrary() {
    ::mkdir(photos.c_str(), 0755);
    char name[64];
    for (int y = 0; y < Years; ++y) {
      std::string year = photos + "/" + std::to_string(2010 + y);
      ::mkdir(year.c_str(), 0755);
      for (int e = 0; e < EventsPerYear; ++e) {
        std::snprintf(name, sizeof name, "/%02d-%02d Event %d", e / 9 + 1, e % 28 + 1, e);
        std::string event = year + name;
        ::mkdir(event.c_str(), 0755);
        for (int p = 0; p < PicturesPerEvent; ++p) {
          // Camera and phone names, upper and lower case.
          std::snprintf(name, sizeof name, p % 2 ? "/IMG_%04d.JPG" : "/dsc%05d.jpg",
                        (y * EventsPerYear + e) * PicturesPerEvent + p);
          std::ofstream(event + name);
        }
      }
    }
  }
};

const QLibrary& Library() {
  static const QLibrary library;
  return library;
}

// The resident kilobytes of this process: the current or the peak figure.
long ResidentKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  long kb = 0;
  while (status >> key)
    if (key == field) return (status >> kb) ? kb : 0;
  return 0;
}

// Megabytes of resident memory the walk adds at its peak, in a child whose
// peak starts at what it has when it starts.
double WalkPeakMegabytes(const std::string& photos) {
  int pipe[2];
  if (::pipe(pipe) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    malloc_trim(0); // the heap the parent freed is not the walk's
    const long before = ResidentKb("VmRSS:");
    QStringList list;
    QPhotoSaver::ListPictureTree(photos, list);
    long added = ResidentKb("VmHWM:") - before;
    if (list.size() != size_t(Pictures)) added = -1;
    ssize_t written = write(pipe[1], &added, sizeof added);
    _exit(written == sizeof added ? 0 : 1);
  }
  close(pipe[1]);
  long added = -1;
  if (read(pipe[0], &added, sizeof added) != sizeof added) added = -1;
  close(pipe[0]);
  waitpid(pid, nullptr, 0);
  return added < 0 ? -1 : double(added) / 1024;
}

// The timed walks of the library.
void TimeWalks(benchmark::State& state) {
  size_t count = 0;
  for (auto _ : state) {
    QStringList list;
    QPhotoSaver::ListPictureTree(Library().photos, list);
    count = list.size();
  }
  if (count != size_t(Pictures)) state.SkipWithError("the walk missed pictures");
  state.counters["pictures"] = double(count);
}

void BM_CatalogueWalk(benchmark::State& state) {
  state.counters["peak_MB"] = WalkPeakMegabytes(Library().photos);
  TimeWalks(state);
}
BENCHMARK(BM_CatalogueWalk)->Unit(benchmark::kMillisecond);

// The walk in a program that took a UTF-8 locale: its character set alone
// (argument 0), where the names are decoded and collated by their codes, or
// the whole locale (1), whose collation is asked at every comparison.
void BM_CatalogueWalkInLocale(benchmark::State& state) {
  const int category = state.range(0) ? LC_ALL : LC_CTYPE;
  const std::string before = std::setlocale(category, nullptr);
  if (!std::setlocale(category, "C.UTF-8")) {
    state.SkipWithError("no C.UTF-8 locale");
    return;
  }
  Library(); // made before the first walk is timed
  TimeWalks(state);
  std::setlocale(category, before.c_str());
  state.SetLabel(state.range(0) ? "LC_ALL=C.UTF-8" : "LC_CTYPE=C.UTF-8");
}
BENCHMARK(BM_CatalogueWalkInLocale)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The reference: find's names, sorted by sort without regard to case.
void BM_FindAndSort(benchmark::State& state) {
  const std::string command = "find '" + Library().photos + "' -iname '*.jpg' | sort -f";
  size_t count = 0;
  for (auto _ : state) {
    FILE* out = popen(command.c_str(), "r");
    if (!out) {
      state.SkipWithError("find cannot run");
      return;
    }
    count = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, out)) ++count;
    pclose(out);
  }
  if (count != size_t(Pictures)) state.SkipWithError("find missed pictures");
  state.counters["pictures"] = double(count);
}
BENCHMARK(BM_FindAndSort)->Unit(benchmark::kMillisecond);

// The round the show remembers over the library, half of it shown: the
// file written whole (every few slides and when a show ends), and read and
// recalled into the picker as the next show merges the catalogue in; next
// to the walk above, which every show does anyway.
struct QRoundOfTheLibrary {
  QStringList list;
  QPicker picker;
  std::vector<int32_t> all;
  std::string state = Library().dir.Path("state/");
  QRoundOfTheLibrary() {
    QPhotoSaver::ListPictureTree(Library().photos, list);
    picker.SetCount(int32_t(list.size()));
    for (int32_t i = 0; i < picker.Count(); i += 2) picker.SetUsed(i, true);
    for (int32_t i = 0; i < picker.Count(); ++i) all.push_back(i);
    ::mkdir(state.c_str(), 0700);
  }
};

QRoundOfTheLibrary& Round() {
  static QRoundOfTheLibrary round;
  return round;
}

void BM_RoundSave(benchmark::State& state) {
  QRoundOfTheLibrary& r = Round();
  const std::string file = r.state + RoundFileName;
  for (auto _ : state) {
    std::remove(file.c_str()); // so that each save writes
    auto memory = QRoundMemory::Open(r.state, Library().photos + "/");
    memory->Save(r.list, r.picker, true);
  }
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || st.st_size != RoundFileSize(Pictures / 2))
    state.SkipWithError("the round was not written");
  state.counters["file_KB"] = double(st.st_size) / 1024;
}
BENCHMARK(BM_RoundSave)->Unit(benchmark::kMillisecond);

void BM_RoundRecall(benchmark::State& state) {
  QRoundOfTheLibrary& r = Round();
  std::remove((r.state + RoundFileName).c_str());
  QRoundMemory::Open(r.state, Library().photos + "/")->Save(r.list, r.picker, true);
  QPicker picker;
  for (auto _ : state) {
    picker.SetCount(int32_t(r.list.size()));
    QRoundMemory::Open(r.state, Library().photos + "/")->Recall(r.list, r.all, picker);
  }
  if (picker.Remaining != Pictures / 2) state.SkipWithError("the round was not recalled");
}
BENCHMARK(BM_RoundRecall)->Unit(benchmark::kMillisecond);

} // namespace
