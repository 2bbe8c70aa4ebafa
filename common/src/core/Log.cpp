#include "core/Log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <mutex>
#include <string>

#include "RefPtr"

namespace {

uint64_t monotonicNanos() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

// The process start tick. It is read on first use, and at the latest during
// static initialisation, before main runs.
uint64_t startTick() {
    static const uint64_t tick = monotonicNanos();
    return tick;
}
const uint64_t startTickTaken = startTick();

struct LogState {
    std::mutex lock;
    std::once_flag startOnce;
    uint64_t logStart = 0;  // microseconds since the process start
    uint64_t previous = 0;  // t of the last prefixed line
};

LogState& state() {
    static LogState* s = new LogState();  // never released before exit
    return *s;
}

}  // namespace

uint64_t processMicros() { return (monotonicNanos() - startTick()) / 1000ull; }

void logStartTime() { state().logStart = processMicros(); }

namespace {

// The message as it is formatted. Control characters that a formatted
// argument brings (an object's name, a document's text) are written as
// escapes, so that nothing the program reads can start a line of its own;
// the pattern's own line breaks stay. A line break that ends an argument is
// held back: if nothing follows it, it ends the whole message and is kept
// as a line break (nothing can follow it on that line: a header or a
// document that ends in one is set off by an empty line); if anything
// follows, it is written as an escape like any other.
struct MessageText {
    std::string text;
    bool heldBreak = false;

    void settle() {
        if (heldBreak) text += "\\n";
        heldBreak = false;
    }
    void append(const char* p, size_t n) {
        settle();
        text.append(p, n);
    }
    void append(char c) {
        settle();
        text += c;
    }
    void finish() {
        if (heldBreak) text += '\n';
        heldBreak = false;
    }
};

void appendEscaped(std::string& out, const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", unsigned(c));
            out += escape;
        } else {
            out += char(c);
        }
    }
}

// Formats one conversion (spec: '%', flags, width, precision, length and
// the conversion letter) with its arguments; false on a formatting error.
template <class T>
bool formatOne(MessageText& out, const std::string& spec, const int* stars, int starCount, T value, bool escape) {
    char small[256];
    int n = starCount == 2   ? std::snprintf(small, sizeof small, spec.c_str(), stars[0], stars[1], value)
            : starCount == 1 ? std::snprintf(small, sizeof small, spec.c_str(), stars[0], value)
                             : std::snprintf(small, sizeof small, spec.c_str(), value);
    if (n < 0) return false;
    std::string big;
    const char* text = small;
    if (size_t(n) >= sizeof small) {
        big.resize(size_t(n) + 1);
        if (starCount == 2)
            std::snprintf(&big[0], big.size(), spec.c_str(), stars[0], stars[1], value);
        else if (starCount == 1)
            std::snprintf(&big[0], big.size(), spec.c_str(), stars[0], value);
        else
            std::snprintf(&big[0], big.size(), spec.c_str(), value);
        text = big.c_str();
    }
    out.settle();
    size_t length = size_t(n);
    if (!escape) {
        out.text.append(text, length);
        return true;
    }
    const bool endsInBreak = length > 0 && text[length - 1] == '\n';
    appendEscaped(out.text, text, endsInBreak ? length - 1 : length);
    out.heldBreak = endsInBreak;
    return true;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
// The message of a printf pattern, conversion by conversion, with the text
// of every string and character argument escaped; false on a formatting
// error (an unconvertible wide character, say).
bool formatMessage(MessageText& out, const char* format, va_list args) {
    for (const char* p = format; *p;) {
        if (*p != '%') {
            const char* next = std::strchr(p, '%');
            size_t n = next ? size_t(next - p) : std::strlen(p);
            out.append(p, n);
            p += n;
            continue;
        }
        if (p[1] == '%') {
            out.append('%');
            p += 2;
            continue;
        }
        const char* start = p++;
        int stars[2] = {0, 0};
        int starCount = 0;
        while (*p && std::strchr("-+ #0'", *p)) ++p;
        if (*p == '*') {
            stars[starCount++] = va_arg(args, int);
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') ++p;
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                stars[starCount++] = va_arg(args, int);
                ++p;
            } else {
                while (*p >= '0' && *p <= '9') ++p;
            }
        }
        const char* lengthStart = p;
        while (*p && std::strchr("hlLqjzt", *p)) ++p;
        const std::string length(lengthStart, size_t(p - lengthStart));
        const char conversion = *p;
        if (!conversion) return false;
        ++p;
        const std::string spec(start, size_t(p - start));
        bool ok = true;
        switch (conversion) {
            case 'd':
            case 'i':
            case 'u':
            case 'o':
            case 'x':
            case 'X':
                if (length == "ll" || length == "q" || length == "j")
                    ok = formatOne(out, spec, stars, starCount, va_arg(args, long long), false);
                else if (length == "l" || length == "z" || length == "t")
                    ok = formatOne(out, spec, stars, starCount, va_arg(args, long), false);
                else
                    ok = formatOne(out, spec, stars, starCount, va_arg(args, int), false);
                break;
            case 'c':
                if (length == "l")
                    ok = formatOne(out, spec, stars, starCount, va_arg(args, wint_t), true);
                else
                    ok = formatOne(out, spec, stars, starCount, va_arg(args, int), true);
                break;
            case 's':
                if (length == "l")
                    ok = formatOne(out, spec, stars, starCount, va_arg(args, const wchar_t*), true);
                else
                    ok = formatOne(out, spec, stars, starCount, va_arg(args, const char*), true);
                break;
            case 'p':
                ok = formatOne(out, spec, stars, starCount, va_arg(args, void*), false);
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                if (length == "L")
                    ok = formatOne(out, spec, stars, starCount, va_arg(args, long double), false);
                else
                    ok = formatOne(out, spec, stars, starCount, va_arg(args, double), false);
                break;
            default:
                // Not a conversion the program writes (%n among them).
                return false;
        }
        if (!ok) return false;
    }
    out.finish();
    return true;
}
#pragma GCC diagnostic pop

std::atomic<bool>& debugLines() {
    static std::atomic<bool> on{[] {
        const char* v = std::getenv("KORUVANT_DEBUG_LOG");
        return v && *v && std::strcmp(v, "0") != 0;
    }()};
    return on;
}

}  // namespace

void logSetDebug(bool on) { debugLines().store(on); }

bool logDebugEnabled() { return debugLines().load(); }

void logv(int level, const char* tag, const char* format, va_list args) {
    if (level > 2 || (level == 2 && !logDebugEnabled())) return;
    LogState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    MessageText formatted;
    // The formatter reported an error: what it wrote is not trusted; the
    // line is written with an empty message.
    if (!formatMessage(formatted, format, args)) formatted.text.clear();
    const std::string& message = formatted.text;
    if (message.size() >= 1000) {
        // Too long for a line: written bare, without the prefix, but still
        // ended with a newline so that the next line starts on its own.
        fputs(message.c_str(), stderr);
        fputc('\n', stderr);
        return;
    }
    std::call_once(s.startOnce, logStartTime);
    uint64_t t = (processMicros() - s.logStart) / 1000ull;
    uint64_t dt = t - s.previous;
    s.previous = t;
    if (tag) {
        fprintf(stderr, "[t/dt %6llu %4llu] [%-10s|%c] %s\n", (unsigned long long)t, (unsigned long long)dt, tag,
                level == 1 ? 'E' : '_', message.c_str());
    } else {
        fprintf(stderr, "[t/dt %6llu %4llu] %s\n", (unsigned long long)t, (unsigned long long)dt, message.c_str());
    }
}

void logPrintf(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    logv(level, nullptr, format, args);
    va_end(args);
}

void logError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    logv(1, nullptr, format, args);
    va_end(args);
}

void logTrace(const char*, const char*, ...) {}

void logDebug(const char* format, ...) {
    if (!logDebugEnabled()) return;
    va_list args;
    va_start(args, format);
    logv(2, nullptr, format, args);
    va_end(args);
}

void logRegTokenDropped() {
    logError("Registration/RegTokenRet::~RegTokenRet() WARNING: observer token released before assigned!");
}
