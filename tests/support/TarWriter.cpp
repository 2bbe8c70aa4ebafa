/*
 * TarWriter appends one 512-byte ustar header per member, then the member's data zero-padded to a
 * block boundary, into one string that finish() closes with two zero blocks. TempDir makes a
 * unique folder under TMPDIR or /tmp, fills it through mkdir and write, and removes the whole tree
 * when destroyed.
 */
#include "TarWriter.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kvtest {

namespace {

// Fields left unset stay zero; owner and group ids and the modification time are 0, the name is
// cut at 100 bytes and the size text at 12.
std::string header(const std::string& name, const char* sizeText, char type) {
    char h[512];
    std::memset(h, 0, sizeof h);
    std::memcpy(h, name.data(), name.size() < 100 ? name.size() : 100);
    std::snprintf(h + 100, 8, "%07o", 0644);
    std::snprintf(h + 108, 8, "%07o", 0);
    std::snprintf(h + 116, 8, "%07o", 0);
    size_t sl = std::strlen(sizeText);
    std::memcpy(h + 124, sizeText, sl < 12 ? sl : 12);
    std::snprintf(h + 136, 12, "%011o", 0);
    h[156] = type;
    std::memcpy(h + 257, "ustar", 6);
    std::memcpy(h + 263, "00", 2);
    // The checksum counts its own field as eight spaces, then is written as six octal digits and a
    // NUL, leaving the eighth byte a space.
    std::memset(h + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    std::snprintf(h + 148, 8, "%06o", sum);
    return std::string(h, 512);
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

}  // namespace

TarWriter& TarWriter::add(const std::string& name, const std::string& data, const char* sizeField) {
    char size[16];
    std::snprintf(size, sizeof size, "%011llo", (unsigned long long)data.size());
    out += header(name, sizeField ? sizeField : size, '0');
    out += data;
    // Pads to the next 512-byte boundary: 700 bytes of data get 324 zero bytes, 512 bytes get
    // none.
    out.append((512 - data.size() % 512) % 512, '\0');
    return *this;
}

TarWriter& TarWriter::addDirectory(const std::string& name) {
    out += header(name, "00000000000", '5');
    return *this;
}

std::string TarWriter::finish() const { return out + std::string(1024, '\0'); }

bool writeBytes(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/kvtestXXXXXX";
    // mkdtemp fills in the XXXXXX in place; on failure dir stays empty and the destructor removes
    // nothing.
    char* made = mkdtemp(&templ[0]);
    dir = made ? made : "";
}

TempDir::~TempDir() {
    // FTW_DEPTH visits a folder's entries before the folder, so each folder is already empty when
    // removed; FTW_PHYS removes links rather than following them.
    if (!dir.empty()) nftw(dir.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TempDir::mkdir(const std::string& relative) const {
    std::string full = dir;
    size_t start = 0;
    // Creates each prefix in turn, "a/b" making dir/a then dir/a/b; a folder that already exists
    // is left as it is.
    while (start <= relative.size()) {
        size_t slash = relative.find('/', start);
        if (slash == std::string::npos) slash = relative.size();
        full += "/" + relative.substr(start, slash - start);
        ::mkdir(full.c_str(), 0755);
        start = slash + 1;
    }
    return full;
}

std::string TempDir::write(const std::string& relative, const std::string& bytes) const {
    size_t slash = relative.rfind('/');
    if (slash != std::string::npos) mkdir(relative.substr(0, slash));
    std::string full = dir + "/" + relative;
    writeBytes(full, bytes);
    return full;
}

}  // namespace kvtest
