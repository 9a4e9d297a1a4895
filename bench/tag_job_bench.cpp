// Measures the plug-in's own cost, run from an install tree that bench/tag_job.sh assembles:
// this program at the root, the plug-in in Compression\, codecNN.dll copies of the bench codec
// in Playdeck\Input\. Prints ratios measured side by side in this run:
//   the tag job through the plug-in, every codec call guarded, against the same codec calls
//   made directly and unguarded, with and without the update's safeguards, over 10,000 files;
//   the first creation of the codec registry against bare LoadLibraryA calls on the same
//   libraries, each in a fresh process (this program started again as "scan" or "load").
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "bench/bench_clock.h"
#include "codec/codec_interface.h"
#include "codec/codec_registry.h"
#include "codec/plugin_interface.h"
#include "codec/tag_journal.h"
#include "containers/pointer_array.h"
#include "support/child_process.h"
#include "system/file_job_lock.h"
#include "system/install_folder.h"
#include "system/path_text.h"

namespace {
const int fileCount = 10000;
const int blockSize = 500;
const int albumSize = 20;
const int codecCount = 50;
const int processRounds = 7;

double NowMs() {
    return Now() * 1000.0;
}

std::string ProgramFolder() {
    char path[pathBufferSize];
    GetModuleFileNameA(nullptr, path, sizeof path);
    char folder[pathBufferSize];
    GetFolderPart(path, folder);
    return folder;
}

std::string CodecPath(int k) {
    char folder[pathBufferSize];
    GetCodecFolder(folder, false);
    char path[pathBufferSize];
    std::snprintf(path, sizeof path, "%scodec%02d.dll", folder, k);
    return path;
}

// fileCount files under root, perFolder to a folder: all in one, or in album-sized folders as a
// music library keeps them. Under Wine a look for a name that is not there reads the whole
// folder, which the job's side files pay for in a folder of thousands.
std::vector<std::string> MakeFiles(const std::string& root, int perFolder) {
    CreateDirectoryA(root.c_str(), nullptr);
    const std::string content(6144, 'x');
    std::vector<std::string> paths;
    std::string folder;
    for (int k = 0; k < fileCount; ++k) {
        if (k % perFolder == 0) {
            char name[32];
            std::snprintf(name, sizeof name, "a%05d\\", k / perFolder);
            folder = root + name;
            CreateDirectoryA(folder.c_str(), nullptr);
        }
        char name[32];
        std::snprintf(name, sizeof name, "f%05d.bnc", k);
        paths.push_back(folder + name);
        FILE* file = std::fopen(paths.back().c_str(), "wb");
        if (file != nullptr) {
            std::fwrite(content.data(), 1, content.size(), file);
            std::fclose(file);
        }
    }
    return paths;
}

struct DirectCodec {
    GetTagsProc getTags;
    ClearTagsProc clearTags;
    SetTagsProc setTags;
    DeleteAllTagsProc deleteAllTags;
};

// The codec calls of one update job, without the plug-in: the file's attributes read once (a
// file without read-only, hidden or system needs nothing cleared), then the four calls, none of
// them guarded. With safeguards, the update's own around them as the plug-in takes them: the
// file's job lock and the tags' journal until they are back, so that what the plug-in costs
// beyond them is its door and guard. False when a step failed.
bool DirectJob(const DirectCodec& codec, const char* path, bool safeguards) {
    std::optional<FileJobLock> lock;
    if (safeguards) {
        lock.emplace(path);
    }
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    std::optional<TagJournal> journal;
    if (safeguards) {
        journal.emplace(path);
    }
    PointerArray list;
    if (!codec.getTags(path, &list, nullptr)) {
        return false;
    }
    const bool journaled = journal && list.count > 0;
    if (journaled && journal->Write(list) != JournalWrite::written) {
        codec.clearTags(&list);
        return false;
    }
    codec.deleteAllTags(path);
    if (list.count > 0) {
        codec.setTags(path, &list);
    }
    codec.clearTags(&list);
    if (journaled) {
        journal->Remove();
    }
    return true;
}

// The three ways on the same files, block by block. False when a job failed in any way: its
// times would not be those of the work.
bool MeasureTagJobs(const DirectCodec& codec, CreateNewCompressionObjectProc create,
                    DeleteCompressionObjectProc destroy, ANewDataBlockArrivedProc dataBlock,
                    const std::vector<std::string>& files, const char* layout) {
    enum Way { throughPlugin, direct, directWithSafeguards, wayCount };
    double elapsed[wayCount] = {};
    int failed[wayCount] = {};
    for (int first = 0; first < fileCount; first += blockSize) {
        const int last = std::min(first + blockSize, fileCount);
        // Every way works on the same block of files; which goes first turns with each block.
        for (int pass = 0; pass < wayCount; ++pass) {
            const Way way = static_cast<Way>((pass + first / blockSize) % wayCount);
            const double start = NowMs();
            for (int k = first; k < last; ++k) {
                if (way == throughPlugin) {
                    int32_t code = 0;
                    void* object = create(files[k].c_str(), &code, 0);
                    int32_t blockResult = 0;
                    dataBlock(object, 0, 0, 0, &blockResult);
                    destroy(object);
                    failed[way] += code != 0 ? 1 : 0;
                } else if (!DirectJob(codec, files[k].c_str(), way == directWithSafeguards)) {
                    ++failed[way];
                }
            }
            elapsed[way] += NowMs() - start;
        }
    }
    const double guardRatio = elapsed[throughPlugin] / elapsed[directWithSafeguards];
    std::printf("tag job, %d files %s: directly %.1f ms, directly with the update's safeguards "
                "%.1f ms, through the plug-in %.1f ms\n"
                "  plug-in / direct with safeguards (its door and guard): %.3f (target <= 1.05: "
                "%s); plug-in / bare direct calls: %.3f\n",
                fileCount, layout, elapsed[direct], elapsed[directWithSafeguards],
                elapsed[throughPlugin], guardRatio, guardRatio <= 1.05 ? "met" : "missed",
                elapsed[throughPlugin] / elapsed[direct]);
    if (failed[throughPlugin] + failed[direct] + failed[directWithSafeguards] > 0) {
        std::fprintf(stderr,
                     "tag_job_bench: failed jobs through the plug-in %d, directly %d, directly "
                     "with the safeguards %d\n",
                     failed[throughPlugin], failed[direct], failed[directWithSafeguards]);
        return false;
    }
    return true;
}

int TagJobs() {
    const std::string root = ProgramFolder();
    const std::vector<std::string> files = MakeFiles(root + "files\\", fileCount);
    const std::vector<std::string> albums = MakeFiles(root + "albums\\", albumSize);
    const HMODULE codecModule = LoadLibraryA(CodecPath(0).c_str());
    const HMODULE plugin = LoadLibraryA((root + "Compression\\swxtag.dll").c_str());
    if (codecModule == nullptr || plugin == nullptr) {
        std::fprintf(stderr, "tag_job_bench: cannot load the codec or the plug-in\n");
        return 1;
    }
    const DirectCodec codec = {LookUpEntryPoint<GetTagsProc>(codecModule, "GetTags"),
                               LookUpEntryPoint<ClearTagsProc>(codecModule, "ClearTags"),
                               LookUpEntryPoint<SetTagsProc>(codecModule, "SetTags"),
                               LookUpEntryPoint<DeleteAllTagsProc>(codecModule, "DeleteAllTags")};
    const auto create =
        LookUpEntryPoint<CreateNewCompressionObjectProc>(plugin, "CreateNewCompressionObject");
    const auto destroy =
        LookUpEntryPoint<DeleteCompressionObjectProc>(plugin, "DeleteCompressionObject");
    const auto dataBlock =
        LookUpEntryPoint<ANewDataBlockArrivedProc>(plugin, "ANewDataBlockArrived");

    // The first job scans the codec folder; that cost is measured on its own below.
    int32_t result = 0;
    destroy(create(files[0].c_str(), &result, 0));
    if (result != 0) {
        std::fprintf(stderr, "tag_job_bench: the plug-in found no codec (result %d)\n",
                     static_cast<int>(result));
        return 1;
    }

    const bool inOneFolder =
        MeasureTagJobs(codec, create, destroy, dataBlock, files, "in one folder");
    const bool inAlbums =
        MeasureTagJobs(codec, create, destroy, dataBlock, albums, "in folders of 20");
    return inOneFolder && inAlbums ? 0 : 1;
}

// In a fresh process: the first registry creation, in milliseconds.
int Scan() {
    const double start = NowMs();
    const CodecRegistry* registry = GetCodecRegistry();
    const double elapsed = NowMs() - start;
    std::printf("%.3f %d\n", elapsed, registry != nullptr ? registry->modules.count : -1);
    return 0;
}

// In a fresh process: bare LoadLibraryA calls on the same libraries, in milliseconds.
int Load() {
    std::vector<std::string> paths;
    for (int k = 0; k < codecCount; ++k) {
        paths.push_back(CodecPath(k));
    }
    int loaded = 0;
    const double start = NowMs();
    for (const std::string& path : paths) {
        loaded += LoadLibraryA(path.c_str()) != nullptr ? 1 : 0;
    }
    const double elapsed = NowMs() - start;
    std::printf("%.3f %d\n", elapsed, loaded);
    return 0;
}

struct ChildTiming {
    double milliseconds;
    int libraries;
};

ChildTiming RunSelf(const char* mode) {
    char exe[pathBufferSize];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    // The child's stderr stays the bench's own, so that only its timing line is read here.
    const ChildResult child = RunChild(std::string("\"") + exe + "\" " + mode, ChildErrors::shown);
    ChildTiming timing = {0, -1};
    std::sscanf(child.output.c_str(), "%lf %d", &timing.milliseconds, &timing.libraries);
    return timing;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int RegistryCreation() {
    // One untimed round of each, so both start from the same file cache.
    RunSelf("scan");
    RunSelf("load");
    std::vector<double> scans;
    std::vector<double> loads;
    std::vector<double> ratios;
    for (int round = 0; round < processRounds; ++round) {
        const ChildTiming scan = RunSelf("scan");
        const ChildTiming load = RunSelf("load");
        if (scan.libraries != codecCount || load.libraries != codecCount) {
            std::fprintf(stderr, "tag_job_bench: expected %d libraries, scan saw %d, load %d\n",
                         codecCount, scan.libraries, load.libraries);
            return 1;
        }
        scans.push_back(scan.milliseconds);
        loads.push_back(load.milliseconds);
        ratios.push_back(scan.milliseconds / load.milliseconds);
    }
    const double ratio = Median(ratios);
    std::printf("codec registry, %d libraries: first creation %.1f ms, bare LoadLibraryA %.1f ms "
                "(medians of %d fresh processes each), ratio %.3f (target <= 1.10: %s)\n",
                codecCount, Median(scans), Median(loads), processRounds, ratio,
                ratio <= 1.10 ? "met" : "missed");
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "scan") == 0) {
        return Scan();
    }
    if (argc >= 2 && std::strcmp(argv[1], "load") == 0) {
        return Load();
    }
    const int jobs = TagJobs();
    const int registry = RegistryCreation();
    return jobs != 0 ? jobs : registry;
}
