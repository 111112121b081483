// The Windows file layer asked directly: the key of an open stream against the key of its
// path, and a CSV that takes its target's place only once it is whole (the target byte for
// byte until then, the new file gone after a failure or a killed process, the target's
// attributes kept).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <io.h>
#include <sstream>
#include <string>
#include <vector>

#include "system_files.h"
#include "whole_files.h"
#include "whole_replacement.h"

namespace fs = std::filesystem;
namespace sf = wayfold::system_files;

namespace {

const std::string kOlder = "older\r\n";
const std::string kRows = "2.5,1.5,A\r\n";

// Started with this argument, the test program is a converter that is killed while it
// writes: it starts replacing the file named after it and waits.
const wchar_t kReplaceAndWait[] = L"--replace-and-wait=";

using wayfold::test::ReadFile;
using wayfold::test::WriteFile;

bool SameKey(const sf::FileKey& one, const sf::FileKey& other) { return one.known && other.known && !(one < other) && !(other < one); }

// The child's part: a replacement started and never finished.
[[noreturn]] void ReplaceAndWait(const std::string& target) {
    sf::UnchangedOutput output;
    wayfold::SystemError error;
    sf::WholeReplacement replacement;
    std::FILE* stream = nullptr;
    if (sf::OpenUnchanged(target.c_str(), output, error)) stream = replacement.Start(target.c_str(), output, error);
    if (stream) {
        std::fputs(kRows.c_str(), stream);
        std::fflush(stream);
        Sleep(60000);  // killed long before
    }
    ExitProcess(1);
}

// Before the tests run: the child does its part and never returns.
[[maybe_unused]] const bool kIsChild = [] {
    const wchar_t* argument = std::wcsstr(GetCommandLineW(), kReplaceAndWait);
    if (!argument) return false;
    std::wstring target = argument + std::wcslen(kReplaceAndWait);
    ReplaceAndWait(std::string(target.begin(), target.end()));  // the test gives ASCII paths
}();

class FilesOnWindows : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("wayfold-files-" + std::to_string(GetCurrentProcessId()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // The names in the test folder, in order.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

// A stream on a disk file has the key of the file's path, whatever path or link it was
// opened through; a stream on a device or a pipe has none.
TEST_F(FilesOnWindows, KeyOfAStreamIsTheKeyOfItsFile) {
    WriteFile(dir_ / "trip.gpx", "<gpx/>");
    WriteFile(dir_ / "other.gpx", "<gpx/>");
    ASSERT_TRUE(CreateHardLinkW((dir_ / "link.gpx").c_str(), (dir_ / "trip.gpx").c_str(), nullptr));
    for (const char* mode : {"rb", "ab"}) {
        SCOPED_TRACE(mode);
        std::FILE* stream = std::fopen(Path("trip.gpx").c_str(), mode);
        ASSERT_TRUE(stream);
        sf::FileKey key = sf::KeyOf(stream);
        EXPECT_TRUE(SameKey(key, sf::KeyOf(Path("trip.gpx").c_str())));
        EXPECT_TRUE(SameKey(key, sf::KeyOf(Path("link.gpx").c_str())));
        EXPECT_FALSE(SameKey(key, sf::KeyOf(Path("other.gpx").c_str())));
        EXPECT_FALSE(SameKey(key, sf::KeyOf(Path("trip.csv").c_str())));  // a new file beside it
        std::fclose(stream);
    }

    std::FILE* nul = std::fopen("NUL", "wb");
    ASSERT_TRUE(nul);
    EXPECT_FALSE(sf::KeyOf(nul).known);
    std::fclose(nul);
    HANDLE read = nullptr, write = nullptr;
    ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
    std::FILE* pipe = _fdopen(_open_osfhandle(reinterpret_cast<intptr_t>(write), 0), "wb");
    ASSERT_TRUE(pipe);
    EXPECT_FALSE(sf::KeyOf(pipe).known);
    std::fclose(pipe);
    CloseHandle(read);
}

// What is written in place instead: a file with another name (hard link), whose other
// names would keep the old rows after a rename, and a device.
TEST_F(FilesOnWindows, WhatIsReplacedWhole) {
    WriteFile(dir_ / "plain.csv", kOlder);
    WriteFile(dir_ / "linked.csv", kOlder);
    ASSERT_TRUE(CreateHardLinkW((dir_ / "second name.csv").c_str(), (dir_ / "linked.csv").c_str(), nullptr));
    struct Case {
        std::string path;
        bool replacedWhole;
    } cases[] = {{Path("plain.csv"), true}, {Path("new.csv"), true}, {Path("linked.csv"), false}, {"NUL", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        sf::UnchangedOutput output;
        wayfold::SystemError error;
        ASSERT_TRUE(sf::OpenUnchanged(c.path.c_str(), output, error)) << error.systemCode;
        EXPECT_EQ(sf::IsReplacedWhole(output), c.replacedWhole);
        sf::Discard(output, c.path.c_str());
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"linked.csv", "plain.csv", "second name.csv"}));
}

// Until Finish the target (or its absence) stays as it was and the rows are in a file
// beside it whose name says what it is; Finish puts them in its place, with the target's
// attributes (hidden here: a read-only file is never opened for writing), or makes it.
TEST_F(FilesOnWindows, TheTargetChangesOnlyAtFinish) {
    const std::string longName = std::string(250, 'n') + ".csv";  // no room left for the marker
    struct Case {
        std::string name;
        bool existing;
        DWORD attributes;
    } cases[] = {
        {"trip.csv", true, FILE_ATTRIBUTE_NORMAL},
        {"hidden.csv", true, FILE_ATTRIBUTE_HIDDEN},
        {"new.csv", false, 0},
        {longName, true, FILE_ATTRIBUTE_NORMAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20));
        const std::string target = "\\\\?\\" + Path(c.name);  // the long name takes the path past MAX_PATH
        const std::wstring wideTarget = fs::path(target).wstring();
        bool keepsHidden = false;  // Wine 8 keeps no hidden attribute on this machine's Linux file systems
        if (c.existing) {
            WriteFile(target, kOlder);
            ASSERT_TRUE(SetFileAttributesW(wideTarget.c_str(), c.attributes));
            keepsHidden = (c.attributes & GetFileAttributesW(wideTarget.c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0;
        }
        sf::UnchangedOutput output;
        wayfold::SystemError error;
        ASSERT_TRUE(sf::OpenUnchanged(target.c_str(), output, error));
        ASSERT_TRUE(sf::IsReplacedWhole(output));
        sf::WholeReplacement replacement;
        std::FILE* stream = replacement.Start(target.c_str(), output, error);
        ASSERT_TRUE(stream) << error.systemCode;
        ASSERT_GE(std::fputs(kRows.c_str(), stream), 0);
        ASSERT_EQ(std::fflush(stream), 0);

        std::vector<std::string> names = Names();
        ASSERT_EQ(names.size(), 2u);  // a new target's name is claimed by an empty file
        const std::string& partial = names[names[0] == c.name ? 1 : 0];
        std::string start = c.name.substr(0, 255 - 17 - 8) + sf::kPartialMarker;
        EXPECT_EQ(partial.rfind(start, 0), 0u) << partial;
        EXPECT_EQ(partial.size(), start.size() + 8);  // its rows are read after Finish: it opens for nobody now
        if (c.existing) {
            EXPECT_EQ(ReadFile(target), kOlder);
        } else {
            EXPECT_EQ(ReadFile(target), "");
            // No other program takes the name meanwhile.
            HANDLE other = CreateFileW(wideTarget.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            EXPECT_EQ(other, INVALID_HANDLE_VALUE);
            if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
        }

        ASSERT_TRUE(replacement.Complete(error)) << error.systemCode;
        ASSERT_TRUE(replacement.Finish(error)) << error.systemCode;
        EXPECT_EQ(Names(), std::vector<std::string>{c.name});
        EXPECT_EQ(ReadFile(target), kRows);
        if (keepsHidden) {
            EXPECT_TRUE(GetFileAttributesW(wideTarget.c_str()) & FILE_ATTRIBUTE_HIDDEN);
        }
        SetFileAttributesW(wideTarget.c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove(target);
    }
}

// A target that another program changed, replaced or made while the rows were written is
// left as it is: the new rows stay beside it under the name keptPath() gives. One that was
// removed frees the name for them.
TEST_F(FilesOnWindows, ATargetChangedMeanwhileIsLeftAsItIs) {
    const std::string target = Path("trip.csv");
    const std::string saved = "saved meanwhile\r\n";
    enum class Change { kWritten, kReplaced, kRemoved };
    for (Change change : {Change::kWritten, Change::kReplaced, Change::kRemoved}) {
        SCOPED_TRACE(static_cast<int>(change));
        WriteFile(target, kOlder);
        sf::UnchangedOutput output;
        wayfold::SystemError error;
        ASSERT_TRUE(sf::OpenUnchanged(target.c_str(), output, error));
        sf::WholeReplacement replacement;
        std::FILE* stream = replacement.Start(target.c_str(), output, error);
        ASSERT_TRUE(stream) << error.systemCode;
        ASSERT_GE(std::fputs(kRows.c_str(), stream), 0);
        Sleep(20);  // a later write time, on file systems that keep coarse ones
        switch (change) {
            case Change::kWritten: WriteFile(target, saved); break;
            case Change::kReplaced:
                WriteFile(Path("editor.tmp"), saved);
                ASSERT_TRUE(MoveFileExA(Path("editor.tmp").c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING));
                break;
            case Change::kRemoved: fs::remove(target); break;
        }
        ASSERT_TRUE(replacement.Complete(error)) << error.systemCode;
        const bool finished = replacement.Finish(error);
        if (change == Change::kRemoved) {
            EXPECT_TRUE(finished) << error.systemCode;
            EXPECT_EQ(ReadFile(target), kRows);
            EXPECT_EQ(Names(), std::vector<std::string>{"trip.csv"});
            continue;
        }
        EXPECT_FALSE(finished);
        EXPECT_EQ(ReadFile(target), saved);
        ASSERT_FALSE(replacement.keptPath().empty());
        EXPECT_EQ(ReadFile(replacement.keptPath()), kRows);
        EXPECT_EQ(Names().size(), 2u);
        fs::remove(replacement.keptPath());
    }
}

// A replacement that is abandoned, dropped unfinished, or whose process is killed leaves
// the target byte for byte and no new file.
TEST_F(FilesOnWindows, AnUnfinishedReplacementLeavesNothing) {
    const std::string target = Path("trip.csv");
    for (bool abandon : {true, false}) {
        SCOPED_TRACE(abandon ? "Abandon" : "dropped");
        WriteFile(target, kOlder);
        sf::UnchangedOutput output;
        wayfold::SystemError error;
        ASSERT_TRUE(sf::OpenUnchanged(target.c_str(), output, error));
        {
            sf::WholeReplacement replacement;
            std::FILE* stream = replacement.Start(target.c_str(), output, error);
            ASSERT_TRUE(stream);
            std::fputs(kRows.c_str(), stream);
            if (abandon) replacement.Abandon();
        }
        EXPECT_EQ(Names(), std::vector<std::string>{"trip.csv"});
        EXPECT_EQ(ReadFile(target), kOlder);
    }

    SCOPED_TRACE("killed");
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" " + kReplaceAndWait + dir_.wstring() + L"\\trip.csv";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    for (int waited = 0; Names().size() < 2 && waited < 20000; waited += 10) Sleep(10);
    EXPECT_EQ(Names().size(), 2u);  // the new file beside the target
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(Names(), std::vector<std::string>{"trip.csv"});
    EXPECT_EQ(ReadFile(target), kOlder);
}

// A target that another program keeps open without letting it be deleted (a viewer that
// shares reading and writing only) cannot be renamed over: that is found at Start, before
// any row is written, as the lock that it is, and nothing changes.
TEST_F(FilesOnWindows, ATargetThatAnotherProgramHoldsIsFoundAtStart) {
    const std::string target = Path("trip.csv");
    WriteFile(target, kOlder);
    HANDLE held = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    sf::UnchangedOutput output;
    wayfold::SystemError error;
    ASSERT_TRUE(sf::OpenUnchanged(target.c_str(), output, error));
    sf::WholeReplacement replacement;
    EXPECT_EQ(replacement.Start(target.c_str(), output, error), nullptr);
    EXPECT_TRUE(sf::IsFileInUse(error.systemCode)) << error.systemCode;
    sf::Discard(output, target.c_str());
    CloseHandle(held);
    EXPECT_EQ(Names(), std::vector<std::string>{"trip.csv"});
    EXPECT_EQ(ReadFile(target), kOlder);
}

}  // namespace
