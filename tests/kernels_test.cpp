// The byte kernels against their plain definitions and against the plain kernel. CTest runs
// this program once per kernel (WAYFOLD_KERNEL, PER_KERNEL in tests/CMakeLists.txt): each
// run holds the active kernel to the definitions, with inputs at every alignment, of every
// length up to a few chunks and long ones, with every byte value at every position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kernel_environment.h"
#include "kernels.h"
#include "long_stretches.h"
#include "reading_rules.h"
#include "test_random.h"

namespace wayfold {
namespace {

using test::Random;
using test::WithoutCarriageReturns;


// `size` bytes drawn from `alphabet`.
std::string Draw(Random& random, const std::string& alphabet, std::size_t size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = alphabet[random.Below(alphabet.size())];
    return bytes;
}

// The bytes that may follow the "<" of a waypoint start (reading_rules.h), as a kernel takes
// them in skimmed text.
std::string RuleBytes() { return {kBytesAfterSkimmedWaypointOpen.begin(), kBytesAfterSkimmedWaypointOpen.end()}; }

// The bytes a kernel may mistake for those: one bit away from one (the case bit, bit 7 and
// others), or with its low four bits (what a byte shuffle looks up).
std::string NearMisses() {
    std::string misses;
    for (char c : RuleBytes()) {
        const auto byte = static_cast<unsigned char>(c);
        for (unsigned other : {byte ^ 0x10u, byte ^ 0x20u, byte ^ 0x40u, byte ^ 0x80u, (byte & 0x0Fu) | 0x30u}) {
            const auto miss = static_cast<char>(other);
            if (!kBytesAfterSkimmedWaypointOpen.Has(miss) && misses.find(miss) == std::string::npos) misses += miss;
        }
    }
    return misses;
}

// The bytes that matter to some kernel and their neighbours: the marks and the bytes that differ
// from them by the case bit or the top bit, the rule's bytes and their near misses, letters, LF,
// 0 and 0xFF.
const char kMarkBytes[] = "<>pP /nN\n\x1C\x1E\xBC\xBE\x8A\x0A\xFF";
const std::string kAlphabet = std::string(kMarkBytes, sizeof kMarkBytes - 1) + RuleBytes() + NearMisses() + std::string(1, '\0');

// Every length from 0 to a few 64-byte windows, then long ones, and every byte value twice
// over; each placed at every offset of a 64-byte alignment by the tests.
std::vector<std::string> Inputs(const std::string& alphabet) {
    Random random(20261213);
    std::vector<std::string> inputs;
    for (std::size_t size = 0; size <= 200; ++size) {
        for (int i = 0; i < 3; ++i) inputs.push_back(Draw(random, alphabet, size));
    }
    for (std::size_t size : {std::size_t{4095}, std::size_t{4096}, std::size_t{65537}}) inputs.push_back(Draw(random, alphabet, size));
    std::string everyByte;
    for (int value = 0; value < 2 * 256; ++value) everyByte += static_cast<char>(value);
    inputs.push_back(everyByte);
    return inputs;
}

constexpr std::size_t kAlignments = 64;

// ---- Classification ----

// The definition, one byte at a time over the `size` bytes of one window: a "<" may start a
// waypoint when a byte of the rule follows it, or when its next byte is not in the window.
TagMarks Expected(const char* at, std::size_t size) {
    TagMarks marks{0, 0, 0};
    for (std::size_t i = 0; i < size; ++i) {
        std::uint64_t bit = std::uint64_t{1} << i;
        if (at[i] == '<') marks.opens |= bit;
        if (at[i] == '>') marks.closes |= bit;
        bool nextKnown = i + 1 < size && i + 1 < kTagMarkWindow;
        if (at[i] == '<' && (!nextKnown || kBytesAfterWaypointOpen.Has(at[i + 1]))) marks.waypointStarts |= bit;
    }
    return marks;
}

::testing::AssertionResult SameMarks(const TagMarks& actual, const TagMarks& expected) {
    if (actual.opens == expected.opens && actual.closes == expected.closes &&
        actual.waypointStarts == expected.waypointStarts) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << std::hex << "opens " << actual.opens << " closes " << actual.closes
                                         << " waypoint starts " << actual.waypointStarts << ", expected "
                                         << expected.opens << " " << expected.closes << " " << expected.waypointStarts;
}

// Every stretch at every alignment: whole windows by the kernel, the shorter last one as
// every kernel does it; nothing marked past the bytes.
TEST(Kernels, ClassificationMarksWhatTheRulesNameAtEveryAlignment) {
    std::string buffer;
    for (const std::string& input : Inputs(kAlphabet)) {
        for (std::size_t offset = 0; offset < kAlignments; offset += input.size() > 1000 ? 7u : 1u) {
            buffer.assign(offset, '<');
            buffer += input;
            const char* at = buffer.data() + offset;
            std::size_t windows = (input.size() + kTagMarkWindow - 1) / kTagMarkWindow;
            std::vector<TagMarks> marks(windows + 1, TagMarks{~0ull, ~0ull, ~0ull});
            ClassifyTagMarks(at, input.size(), marks.data());
            for (std::size_t window = 0; window < windows; ++window) {
                std::size_t from = window * kTagMarkWindow;
                ASSERT_TRUE(SameMarks(marks[window], Expected(at + from, std::min(kTagMarkWindow, input.size() - from))))
                    << ActiveKernel()->name << ": size " << input.size() << ", offset " << offset << ", window " << window;
            }
            ASSERT_TRUE(SameMarks(marks[windows], TagMarks{~0ull, ~0ull, ~0ull})) << "wrote past the windows";
        }
    }
}

// Each byte value at each position of a window, after a "<" and before one (the last byte's
// "<" whose next byte lies in the next window, too), against the plain kernel.
TEST(Kernels, ClassificationOfEveryByteAtEveryPositionIsThePlainKernels) {
    std::string bytes;
    for (int value = 0; value < 256; ++value) {
        for (std::size_t position = 0; position < kTagMarkWindow; ++position) {
            std::string window(kTagMarkWindow, 'x');
            window[position] = static_cast<char>(value);
            if (position > 0) window[position - 1] = '<';
            if (position + 1 < kTagMarkWindow) window[position + 1] = '<';
            bytes += window;
        }
    }
    std::size_t windows = bytes.size() / kTagMarkWindow;
    std::vector<TagMarks> active(windows), plain(windows);
    FunctionsOf(ActiveKernel()).classifyWindows(bytes.data(), windows, active.data());
    FunctionsOf(KernelNamed("plain")).classifyWindows(bytes.data(), windows, plain.data());
    for (std::size_t i = 0; i < windows; ++i) {
        ASSERT_TRUE(SameMarks(active[i], plain[i])) << ActiveKernel()->name << ": byte " << i / kTagMarkWindow
                                                     << " at " << i % kTagMarkWindow;
        ASSERT_TRUE(SameMarks(plain[i], Expected(bytes.data() + i * kTagMarkWindow, kTagMarkWindow)));
    }
}

// ---- Skimming ----

// The definition: the first "<" that a byte of the rule for skimmed text follows ("w", "W" or a
// CR), or that ends the bytes, and whether no more than kMostWindowsWithoutClose windows in a
// row lack a ">" up to the window that holds it.
SkimmedWindows ExpectedSkim(const std::string& bytes) {
    SkimmedWindows skimmed{bytes.size(), true};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '<' && (i + 1 == bytes.size() || kBytesAfterSkimmedWaypointOpen.Has(bytes[i + 1]))) {
            skimmed.waypointStart = i;
            break;
        }
    }
    const std::size_t windows = std::min(skimmed.waypointStart / kTagMarkWindow + 1, bytes.size() / kTagMarkWindow);
    std::size_t withoutClose = 0;
    for (std::size_t window = 0; window < windows; ++window) {
        const bool holdsClose = bytes.substr(window * kTagMarkWindow, kTagMarkWindow).find('>') != std::string::npos;
        withoutClose = holdsClose ? 0 : withoutClose + 1;
        if (withoutClose > kMostWindowsWithoutClose) skimmed.closesAreDense = false;
    }
    return skimmed;
}

// Text where a waypoint start is rare: "<" before other bytes, some of which pass the AVX2
// kernel's quick test (NearMisses), ">" and runs of windows without one, of the longest length
// that is dense and one more, and a "<" and a byte of the rule ("<w", "<W", "<" and CR) planted
// at every position of the first windows, on the edges between windows and in the last bytes,
// and a "<" before every byte value. The vector kernels take windows in pairs and look one byte
// ahead: the runs and the plants start in either window of a pair and end in every window of
// the last few. The kernel sees exactly the bytes (a heap buffer of their size), so that a look
// past them is a read past the buffer.
TEST(Kernels, SkimmingFindsTheFirstWaypointStartAndWhetherTheClosesAreDense) {
    Random random(1214);
    std::vector<std::string> inputs;
    const std::string rare = std::string(30, 'x') + "<<>\n" + NearMisses();
    for (std::size_t windows = 1; windows <= 160; windows += windows < 6 ? 1 : 17) {
        const std::size_t size = windows * kTagMarkWindow;
        const std::string text = Draw(random, rare + RuleBytes(), size);
        inputs.push_back(text);
        inputs.push_back(std::string(size - 1, 'x') + "<");
        std::string sparse(size, 'y');
        for (std::size_t i = 0; i < size; i += 1 + random.Below(3 * kTagMarkWindow)) sparse[i] = random.Below(2) ? '>' : '<';
        inputs.push_back(sparse);
        // Without a byte of the rule, no waypoint start cuts the runs short; a ">" in every window.
        std::string closed = Draw(random, rare, size);
        for (std::size_t window = 0; window < windows; ++window) closed[window * kTagMarkWindow + random.Below(kTagMarkWindow)] = '>';
        for (std::size_t first = 0; first < windows; first += 1 + random.Below(5)) {
            for (std::size_t length : {kMostWindowsWithoutClose, kMostWindowsWithoutClose + 1, 1 + random.Below(16)}) {
                std::string closeless = random.Below(2) ? text : closed;
                const std::size_t end = std::min(windows, first + length) * kTagMarkWindow;
                std::replace(closeless.begin() + static_cast<long>(first * kTagMarkWindow), closeless.begin() + static_cast<long>(end), '>', 'x');
                inputs.push_back(closeless);
            }
        }
        const std::size_t lastPlants = std::min(size, 2 * kTagMarkWindow + 2);
        for (std::size_t at = 0; at + 1 < size; at += (at < 4 * kTagMarkWindow || at + lastPlants >= size) ? 1 : 1 + random.Below(300)) {
            for (char ruleByte : RuleBytes()) {
                std::string planted = text;
                planted.replace(at, 2, {'<', ruleByte});
                inputs.push_back(planted);
            }
        }
    }
    for (int value = 0; value < 256; ++value) {
        for (std::size_t at : {5u, 62u, 63u, 127u, 190u, 254u}) {
            std::string planted(4 * kTagMarkWindow, 'x');
            planted.replace(at, 2, {'<', static_cast<char>(value)});
            inputs.push_back(planted);
        }
    }
    for (const std::string& input : inputs) {
        std::unique_ptr<char[]> bytes(new char[input.size()]);
        std::copy(input.begin(), input.end(), bytes.get());
        const SkimmedWindows skimmed = SkimWindows(bytes.get(), input.size() / kTagMarkWindow);
        const SkimmedWindows expected = ExpectedSkim(input);
        ASSERT_EQ(skimmed.waypointStart, expected.waypointStart) << ActiveKernel()->name << ": " << input;
        ASSERT_EQ(skimmed.closesAreDense, expected.closesAreDense) << ActiveKernel()->name << ": " << input;
    }
}

// ---- CR removal ----

// CR-heavy inputs: runs of CR, shorter and longer than a chunk, at every position of a few
// 32-byte chunks (so CRs stand on every chunk edge), CR LF text, and nothing but CRs.
std::vector<std::string> CarriageReturnInputs() {
    std::vector<std::string> inputs = Inputs(kAlphabet);
    for (std::size_t run : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 33u, 40u}) {
        for (std::size_t position = 0; position < 100; ++position) {
            std::string input = std::string(position, 'a') + std::string(run, '\r') + std::string(100 - position, 'b');
            inputs.push_back(input);
        }
    }
    Random random(7);
    inputs.push_back(Draw(random, "\r\r\r\r\ra", 5000));
    std::string crlf;
    while (crlf.size() < 70000) crlf += std::string(random.Below(80), 'x') + "\r\n";
    inputs.push_back(crlf);
    for (std::size_t size : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 4096u}) inputs.push_back(std::string(size, '\r'));
    return inputs;
}

// Guard bytes on both sides: nothing outside [begin, end) may be written.
TEST(Kernels, CarriageReturnRemovalKeepsEveryOtherByteInOrderAtEveryAlignment) {
    const std::string guard(64, '\x5A');
    for (const std::string& input : CarriageReturnInputs()) {
        std::string expected = WithoutCarriageReturns(input);
        for (std::size_t offset = 0; offset < kAlignments; offset += input.size() > 1000 ? 5u : 1u) {
            std::string buffer = std::string(offset, '\x5A') + guard + input + guard;
            char* begin = buffer.data() + offset + guard.size();
            char* end = RemoveCarriageReturns(begin, begin + input.size());
            ASSERT_EQ(std::string(begin, end), expected)
                << ActiveKernel()->name << ": size " << input.size() << ", offset " << offset;
            ASSERT_EQ(buffer.substr(offset, guard.size()), guard) << "wrote before the bytes";
            ASSERT_EQ(buffer.substr(buffer.size() - guard.size()), guard) << "wrote past the bytes";
        }
    }
}

// ---- LF counting ----

// Long runs of LF too: a lane that counts more than 255 matches without being summed wraps.
TEST(Kernels, LineFeedCountIsTheNumberOfLineFeedsAtEveryAlignment) {
    std::vector<std::string> inputs = Inputs(kAlphabet);
    for (std::size_t size : {255u * 16, 255u * 16 + 1, 255u * 32, 255u * 32 + 17, 100000u}) inputs.push_back(std::string(size, '\n'));
    for (const std::string& input : inputs) {
        auto expected = static_cast<std::uint64_t>(std::count(input.begin(), input.end(), '\n'));
        for (std::size_t offset = 0; offset < kAlignments; offset += input.size() > 1000 ? 5u : 1u) {
            std::string buffer = std::string(offset, '\n') + input + "\n";
            const char* begin = buffer.data() + offset;
            ASSERT_EQ(CountLineFeeds(begin, begin + input.size()), expected)
                << ActiveKernel()->name << ": size " << input.size() << ", offset " << offset;
        }
    }
}

// ---- The choice ----

#if defined(__linux__)
// What the system says of the processor, apart from the program's own test.
bool SystemListsFlag(const std::string& flag) {
    std::FILE* cpuinfo = std::fopen("/proc/cpuinfo", "r");
    if (!cpuinfo) return false;
    char line[8192];
    bool listed = false;
    while (!listed && std::fgets(line, sizeof line, cpuinfo)) {
        std::string text(line);
        const bool listsFeatures = text.rfind("flags", 0) == 0 || text.rfind("Features", 0) == 0;  // x86-64, arm64
        listed = listsFeatures && (text + " ").find(" " + flag + " ") != std::string::npos;
    }
    std::fclose(cpuinfo);
    return listed;
}
#endif

// The kernels this build has are available exactly where the processor runs them, and with
// no WAYFOLD_KERNEL the fastest of them runs. What is expected comes from facts the kernels'
// code does not read: the target this test is built for and the flags the system lists, under
// which each vector kernel is named for the processor feature it needs. The first kernel, plain,
// runs everywhere.
TEST(Kernels, EachKernelIsAvailableWhereTheProcessorRunsIt) {
#if defined(_WIN32) && (defined(__x86_64__) || defined(_M_X64))
    // The x86-64 baseline: wider registers are left out of the Windows build (kernels_avx2.cpp).
    const auto processorRuns = [](const std::string& name) { return name == "sse2"; };
#elif defined(__linux__)
    const auto processorRuns = [](const std::string& name) { return SystemListsFlag(name); };
#elif !defined(__x86_64__) && !defined(_M_X64)
    const auto processorRuns = [](const std::string&) { return false; };  // only the plain kernel is built
#else
    GTEST_SKIP() << "no independent word on this system's processor flags";
    const auto processorRuns = [](const std::string&) { return false; };
#endif
    ASSERT_STREQ(EveryKernel().begin()->name, "plain");
    Kernel fastest = nullptr;
    for (const KernelRow& row : EveryKernel()) {
        const bool expected = &row == EveryKernel().begin() || processorRuns(row.name);
        EXPECT_EQ(KernelAvailable(&row), expected) << row.name;
        if (expected) fastest = &row;
    }
    EXPECT_EQ(FastestKernel(), fastest) << FastestKernel()->name;
}

// The per-kernel runs of the tests depend on this: the kernel named is the one running.
TEST(Kernels, TheKernelRunningIsTheOneNamedInTheEnvironment) {
    const char* named = std::getenv(kKernelVariable);
    Kernel expected = FastestKernel();
    if (named && *named) {
        expected = KernelNamed(named);
        ASSERT_NE(expected, nullptr) << named;
    }
    EXPECT_EQ(ActiveKernel(), expected);
}

TEST(Kernels, OnlyTheExactNamesNameAKernel) {
    for (const KernelRow& row : EveryKernel()) EXPECT_EQ(KernelNamed(row.name), &row);
    for (const char* name : {"", "AVX2", "sse", "sse2 ", "avx512", "Plain"}) EXPECT_EQ(KernelNamed(name), nullptr) << name;
}

// Forcing an unavailable kernel changes nothing; forcing an available one takes effect.
TEST(Kernels, ForcingTakesOnlyAnAvailableKernel) {
    Kernel before = ActiveKernel();
    for (const KernelRow& row : EveryKernel()) {
        EXPECT_EQ(ForceKernel(&row), KernelAvailable(&row)) << row.name;
        if (KernelAvailable(&row)) {
            EXPECT_EQ(ActiveKernel(), &row);
        }
    }
    EXPECT_TRUE(ForceKernel(before));
    EXPECT_EQ(ActiveKernel(), before);
}

#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
// A fresh process (threadsafe style) has chosen no kernel yet, so it reads the variable.
TEST(KernelsDeathTest, AnUnknownKernelNameEndsTheProgramWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* saved = std::getenv(kKernelVariable);
    std::string restore = saved ? saved : "";
    setenv(kKernelVariable, "avx9", 1);
    char bytes[] = "a\r\nb";
    EXPECT_DEATH(RemoveCarriageReturns(bytes, bytes + 4), "WAYFOLD_KERNEL=avx9: no such kernel; the kernels are plain, sse2, avx2");
    if (saved) {
        setenv(kKernelVariable, restore.c_str(), 1);
    } else {
        unsetenv(kKernelVariable);
    }
}
#endif

}  // namespace
}  // namespace wayfold
