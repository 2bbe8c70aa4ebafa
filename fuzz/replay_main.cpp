// Replays every file of the given folders (or the given files) through the
// harness once. Used by the test command so that the fuzz corpus runs as an
// ordinary test under the sanitizers.
#include <dirent.h>
#include <sys/stat.h>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static bool runFile(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        fprintf(stderr, "cannot open %s\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    fclose(f);
    // A copy in its own allocation, so that reads past the end are caught.
    std::vector<uint8_t> exact(bytes);
    LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
    return true;
}

int main(int argc, char** argv) {
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        struct stat st;
        if (stat(argv[i], &st) != 0) {
            fprintf(stderr, "missing corpus %s\n", argv[i]);
            return 1;
        }
        if (S_ISDIR(st.st_mode)) {
            DIR* d = opendir(argv[i]);
            if (!d) return 1;
            while (dirent* e = readdir(d)) {
                if (e->d_name[0] == '.') continue;
                if (!runFile(std::string(argv[i]) + "/" + e->d_name)) return 1;
                ++files;
            }
            closedir(d);
        } else {
            if (!runFile(argv[i])) return 1;
            ++files;
        }
    }
    printf("replayed %d inputs\n", files);
    return 0;
}
