// The byte classification against its plain definition, for every way of classifying
// that this processor has (plain loop, SSE2, AVX2): the fast paths must mark exactly the
// bytes the rules name, wherever they stand in a window.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "byte_classes.h"

namespace wayfold {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The definition, one byte at a time over the `size` bytes of one window.
TagMarks Expected(const char* at, std::size_t size) {
    TagMarks marks{0, 0, 0};
    for (std::size_t i = 0; i < size; ++i) {
        std::uint64_t bit = std::uint64_t{1} << i;
        if (at[i] == '<') marks.opens |= bit;
        if (at[i] == '>') marks.closes |= bit;
        bool nextKnown = i + 1 < size && i + 1 < kTagMarkWindow;
        if (at[i] == '<' && (!nextKnown || Lower(at[i + 1]) == 'w')) marks.waypointStarts |= bit;
    }
    return marks;
}

void ExpectMarks(const TagMarks& actual, const TagMarks& expected, const std::string& what) {
    EXPECT_EQ(actual.opens, expected.opens) << what;
    EXPECT_EQ(actual.closes, expected.closes) << what;
    EXPECT_EQ(actual.waypointStarts, expected.waypointStarts) << what;
}

// Windows made of the bytes that matter and their neighbours (letters in both cases, the
// bytes that differ from them by the case bit, high bytes), at every position.
std::vector<std::string> TestWindows() {
    const std::string alphabet = std::string("<>wWpP /nNdDcC\x57\x77\x37\x17\xD7\x1C\x1E\x3C\x3E\xBC\xBE", 25) + std::string(1, '\0');
    std::vector<std::string> windows;
    std::uint64_t state = 88172645463325252ull;
    for (int i = 0; i < 2000; ++i) {
        std::string window(kTagMarkWindow, 'x');
        for (char& c : window) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            c = alphabet[state % alphabet.size()];
        }
        windows.push_back(window);
    }
    std::string allOpens(kTagMarkWindow, '<');
    windows.push_back(allOpens);
    windows.push_back(std::string(kTagMarkWindow - 1, 'a') + "<");  // an open whose next byte is elsewhere
    return windows;
}

TEST(ByteClasses, EveryPathMarksWhatTheRulesName) {
    const ClassifierPath paths[] = {ClassifierPath::kPlain, ClassifierPath::kSse2, ClassifierPath::kAvx2};
    std::vector<std::string> windows = TestWindows();
    std::string bytes;
    for (const std::string& window : windows) bytes += window;
    for (ClassifierPath path : paths) {
        if (!ClassifierPathAvailable(path)) continue;
        std::vector<TagMarks> marks(windows.size());
        ClassifyTagMarksWith(path, bytes.data(), windows.size(), marks.data());
        for (std::size_t i = 0; i < windows.size(); ++i) {
            ExpectMarks(marks[i], Expected(windows[i].data(), kTagMarkWindow),
                        "path " + std::to_string(static_cast<int>(path)) + ", window " + std::to_string(i));
            if (HasFailure()) return;
        }
    }
}

TEST(ByteClasses, ShortLastWindowMarksNothingPastTheBytes) {
    std::string bytes = std::string(kTagMarkWindow, '<') + "<w><x>>";
    for (std::size_t size = kTagMarkWindow; size <= bytes.size(); ++size) {
        std::vector<TagMarks> marks(2, TagMarks{~0ull, ~0ull, ~0ull});
        ClassifyTagMarks(bytes.data(), size, marks.data());
        ExpectMarks(marks[0], Expected(bytes.data(), kTagMarkWindow), "first window, size " + std::to_string(size));
        if (size > kTagMarkWindow) {
            ExpectMarks(marks[1], Expected(bytes.data() + kTagMarkWindow, size - kTagMarkWindow),
                        "short window, size " + std::to_string(size));
        }
    }
}

TEST(ByteClasses, ActivePathIsAvailable) { EXPECT_TRUE(ClassifierPathAvailable(ActiveClassifierPath())); }

}  // namespace
}  // namespace wayfold
