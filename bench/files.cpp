// File search and whole-file reading against the plain system calls on the
// same data in the same run. Goals: findFiles over a tree of 10,000 files at
// least half the speed of a bare readdir walk; loadFileAsText of 10 MB at
// least half the speed of one read call.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "system/DT_FindFiles.h"
#include "system/DT_TextFile.h"
#include "values/DT_Var.h"

namespace {

// 100 folders of 100 files each, made once.
const std::string& Tree() {
  static std::string root = [] {
    char tmpl[] = "/tmp/mrv_bench_files_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    for (int d = 0; d < 100; ++d) {
      std::string sub = dir + "/folder" + std::to_string(d);
      std::filesystem::create_directory(sub);
      for (int f = 0; f < 100; ++f)
        std::ofstream(sub + "/file" + std::to_string(f) + (f % 2 ? ".xml" : ".txt")) << "x";
    }
    std::atexit([] { std::filesystem::remove_all(Tree()); });
    return dir;
  }();
  return root;
}

size_t Walk(const std::string& dir) {
  size_t found = 0;
  DIR* d = opendir(dir.c_str());
  if (!d)
    return 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.')
      continue;
    if (e->d_type == DT_DIR)
      found += Walk(dir + "/" + e->d_name);
    else
      ++found;
  }
  closedir(d);
  return found;
}

void BM_ReaddirWalk(benchmark::State& state) {
  Tree();
  for (auto _ : state)
    benchmark::DoNotOptimize(Walk(Tree()));
}
BENCHMARK(BM_ReaddirWalk)->Unit(benchmark::kMillisecond);

void BM_FindFilesRecursive(benchmark::State& state) {
  String root = String::FromUtf8(Tree().c_str());
  for (auto _ : state) {
    Var results;
    FindFiles(u"*.*", root, true, results, false);
    benchmark::DoNotOptimize(results.GetValueCount());
  }
}
BENCHMARK(BM_FindFilesRecursive)->Unit(benchmark::kMillisecond);

const std::string& BigFile() {
  static std::string path = [] {
    std::string p = Tree() + "/big.txt";
    std::string line(99, 'a');
    line += '\n';
    std::ofstream out(p, std::ios::binary);
    for (int i = 0; i < 100 * 1024; ++i)
      out << line;
    return p;
  }();
  return path;
}

void BM_ReadCall(benchmark::State& state) {
  BigFile();
  std::vector<char> buffer(11 * 1024 * 1024);
  for (auto _ : state) {
    int fd = open(BigFile().c_str(), O_RDONLY);
    benchmark::DoNotOptimize(read(fd, buffer.data(), buffer.size()));
    close(fd);
  }
}
BENCHMARK(BM_ReadCall)->Unit(benchmark::kMillisecond);

void BM_LoadFileAsText(benchmark::State& state) {
  String path = String::FromUtf8(BigFile().c_str());
  for (auto _ : state) {
    String text;
    LoadFileAsText(path, text);
    benchmark::DoNotOptimize(text.Length());
  }
}
BENCHMARK(BM_LoadFileAsText)->Unit(benchmark::kMillisecond);

}  // namespace
