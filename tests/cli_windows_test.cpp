// wayfold-convert.exe run as a real Windows process: the CSV bytes (CR LF written once, also
// to standard output), file names of every kind (the 0x80-0x9F range of code page 1252,
// Latin-1 letters, names outside every 8-bit code page), the output that is the input under
// every Windows spelling of its path (letter case, ".\", "..", a full path, another drive
// letter, a hard link, standard output), a file held open by another program, standard
// input, wildcards, and the errors. The test speaks to the program in UTF-16 (CreateProcessW)
// and reads its UTF-8 messages, so a name reaches it only through its own code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "conversion_run.h"
#include "remote_code_page.h"
#include "whole_files.h"

namespace fs = std::filesystem;

namespace {

const std::string kGpx =
    "<gpx><wpt lat=\"1.5\" lon=\"2.5\"><name>A, B</name></wpt><wpt lat=\"3\"><name>C</name></wpt></gpx>";
const std::string kCsv = "2.5,1.5,\"A, B\"\r\n";
const std::string kOlder = "older\r\n";

// Names with characters of every kind, UTF-8: "–", "—", "’" and "€" are bytes 0x80-0x9F in
// code page 1252; Latin-1 letters; Japanese and Greek are in no Western 8-bit code page.
const char* const kNames[] = {
    "trip \xE2\x80\x93 2024",                          // trip – 2024
    "\xE2\x80\x94 Tour \xE2\x80\x99" "99 \xE2\x82\xAC",  // — Tour ’99 €
    "Z\xC3\xBCrich Caf\xC3\xA9",                       // Zürich Café
    "\xE6\x9D\xB1\xE4\xBA\xAC \xE3\x83\xAB\xE3\x83\xBC\xE3\x83\x88",  // 東京 ルート
    "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1",               // Ελλάδα
};

// The drive letter that tests/CMakeLists.txt links to the same folder as C: in the session's
// prefix (the `subst` of real Windows).
const char kSecondDrive[] = "Y:";

// Standard output and standard error are text streams: LF becomes CR LF on Windows.
std::string WithCrLf(const std::string& text) {
    std::string result;
    for (char c : text) result += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return result;
}

const std::string kCounts = WithCrLf("1 waypoints converted.\n1 waypoints skipped: missing latitude or longitude.\n");
// Closes the summaries of a call, once.
const std::string kCredit = WithCrLf("\nwayfold, Copyright (C) 2026 the wayfold authors\nhttps://wayfold.org\n");
const std::string kSummary = kCounts + kCredit;

std::wstring Wide(const std::string& utf8) {
    int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), &wide[0], size);
    return wide;
}

// The system's own text for `code`, as FormatMessage gives it, without its line end.
std::string SystemText(DWORD code) {
    wchar_t text[512] = {};
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  512, nullptr);
    while (length > 0 && (text[length - 1] == L'\n' || text[length - 1] == L'\r' || text[length - 1] == L' ')) --length;
    int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &utf8[0], size, nullptr, nullptr);
    return utf8;
}

using wayfold::test::ReadFile;
using wayfold::test::WriteFile;

// A handle to an existing file for a child's standard input or output, or held open by
// "another program" without sharing (share 0).
class FileHandle {
public:
    FileHandle(const fs::path& path, DWORD access, DWORD share, bool inheritable = true) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, inheritable ? TRUE : FALSE};
        handle_ = CreateFileW(path.c_str(), access, share, &inherit, OPEN_EXISTING, 0, nullptr);
    }
    ~FileHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

struct ProcessResult {
    DWORD status;
    std::string out, err;
};

class CommandLineOnWindows : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("wayfold-cli-" + std::to_string(GetCurrentProcessId()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        WriteFile(dir_ / "trip.gpx", kGpx);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The test folder's file `name` (UTF-8).
    fs::path At(const std::string& name) const { return dir_ / fs::u8path(name); }

    struct Streams {
        HANDLE input = nullptr;   // the child's standard input (nullptr: none)
        HANDLE output = nullptr;  // its standard output (nullptr: captured; INVALID_HANDLE_VALUE: none)
        bool throughCmd = false;  // run as `cmd /c PROGRAM ARGUMENTS`
        HANDLE error = nullptr;   // its standard error (as output)
    };

    // Runs the converter in the test folder with `arguments` (a Windows command-line tail, UTF-8).
    ProcessResult Convert(const std::string& arguments) { return Convert(arguments, Streams()); }
    ProcessResult Convert(const std::string& arguments, const Streams& streams) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        fs::path outPath = dir_ / ".out", errPath = dir_ / ".err";
        HANDLE out = CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
        HANDLE err = CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = streams.input;
        startup.hStdOutput = streams.output ? streams.output : out;
        startup.hStdError = streams.error ? streams.error : err;
        std::string commandLine = "\"" + ProgramPath() + "\" " + arguments;
        if (streams.throughCmd) commandLine = "cmd.exe /c " + commandLine;
        std::wstring wideCommandLine = Wide(commandLine);
        PROCESS_INFORMATION process{};
        ProcessResult run{~DWORD(0), "", ""};
        if (CreateProcessW(nullptr, &wideCommandLine[0], nullptr, nullptr, TRUE, 0, nullptr, dir_.c_str(), &startup,
                           &process)) {
            // A run that still waits (for a console's input) fails its test, not the suite.
            if (WaitForSingleObject(process.hProcess, 30000) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, ~0u);
            WaitForSingleObject(process.hProcess, 5000);
            GetExitCodeProcess(process.hProcess, &run.status);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        CloseHandle(out);
        CloseHandle(err);
        run.out = ReadFile(outPath);
        run.err = ReadFile(errPath);
        fs::remove(outPath);
        fs::remove(errPath);
        return run;
    }

    // Under Wine: runs the converter from a POSIX shell in the test folder, the shell making
    // the `redirection` (its other standard streams go to files). Wine does not wait for a
    // POSIX process, so the shell leaves its exit status in a file, and the test waits for it.
    ProcessResult ConvertRedirectedByPosixShell(const std::string& arguments, const std::string& redirection) {
        fs::path status = dir_ / ".status";
        fs::remove(status);
        std::string out = redirection.find('>') == std::string::npos ? " >.out" : "";
        std::string err = redirection.find("2>") == std::string::npos ? " 2>.err" : "";
        std::string script = "cd '" + PosixPath(dir_) + "' && wine '" + std::string(WAYFOLD_CONVERT) + "' " + arguments +
                             out + err + " " + redirection + "; echo $? >.status.new; mv .status.new .status";
        std::wstring commandLine = Wide("/bin/sh -c \"" + script + "\"");
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        ProcessResult run{~DWORD(0), "", ""};
        if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
            return run;
        }
        if (process.hThread) CloseHandle(process.hThread);
        if (process.hProcess) CloseHandle(process.hProcess);
        for (int waited = 0; !fs::exists(status) && waited < 60000; waited += 20) Sleep(20);
        std::istringstream(ReadFile(status)) >> run.status;
        run.out = ReadFile(dir_ / ".out");
        run.err = ReadFile(dir_ / ".err");
        for (const char* scratch : {".status", ".out", ".err"}) fs::remove(dir_ / scratch);
        return run;
    }

public:
    static bool UnderWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

    // The POSIX path of a Windows path, as Wine maps it.
    static std::string PosixPath(const fs::path& path) {
        using UnixFileName = char*(CDECL*)(const wchar_t*);
        auto unixFileName = reinterpret_cast<UnixFileName>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
        char* name = unixFileName ? unixFileName(path.c_str()) : nullptr;
        std::string result = name ? name : "";
        if (name) HeapFree(GetProcessHeap(), 0, name);
        return result;
    }

    static std::string ProgramPath() {
        std::string path = WAYFOLD_CONVERT;
        return !path.empty() && path[0] == '/' ? "Z:" + path : path;  // Wine's Z: is the root
    }

    fs::path dir_;
};

// wayfold-convert.exe converting standard input into NUL: it waits, running, until the test
// closes the pipe that is its standard input. Started without a console of its own, so
// that it shares the test's console, if there is one.
class WaitingConverter {
public:
    explicit WaitingConverter(const fs::path& directory) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        if (!CreatePipe(&read_, &write_, &inherit, 0)) return;
        SetHandleInformation(write_, HANDLE_FLAG_INHERIT, 0);
        nul_ = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = read_;
        startup.hStdOutput = nul_;
        startup.hStdError = nul_;
        std::wstring commandLine = Wide("\"" + CommandLineOnWindows::ProgramPath() + "\" -o NUL -");
        if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, directory.c_str(), &startup,
                            &process_)) {
            startError_ = GetLastError();
            process_ = {};
        }
    }
    ~WaitingConverter() {
        Finish();
        if (process_.hProcess) {
            TerminateProcess(process_.hProcess, 99);
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
        if (read_) CloseHandle(read_);
        if (nul_ != INVALID_HANDLE_VALUE) CloseHandle(nul_);
    }
    WaitingConverter(const WaitingConverter&) = delete;
    WaitingConverter& operator=(const WaitingConverter&) = delete;

    HANDLE process() const { return process_.hProcess; }
    DWORD startError() const { return startError_; }  // CreateProcessW's error when it failed

    // Closes standard input and waits for the end; the exit code, ~0 on timeout.
    DWORD Finish() {
        if (write_) CloseHandle(write_);
        write_ = nullptr;
        DWORD status = ~DWORD(0);
        if (process_.hProcess && WaitForSingleObject(process_.hProcess, 30000) == WAIT_OBJECT_0) {
            GetExitCodeProcess(process_.hProcess, &status);
        }
        return status;
    }

private:
    HANDLE read_ = nullptr, write_ = nullptr, nul_ = INVALID_HANDLE_VALUE;
    PROCESS_INFORMATION process_ = {};
    DWORD startError_ = 0;
};

TEST_F(CommandLineOnWindows, ConvertsWithCrLfWrittenOnce) {
    ProcessResult run = Convert("trip.gpx");
    EXPECT_EQ(run.status, 0u) << run.err;
    EXPECT_EQ(run.out, kSummary);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(dir_ / "trip.csv"), kCsv);

    run = Convert("-o - trip.gpx");
    EXPECT_EQ(run.status, 0u) << run.err;
    EXPECT_EQ(run.out, kCsv);
    EXPECT_EQ(run.err, kSummary);
}

// Every name converts to its proposed name; the same name as output, and an existing output
// without --force, are refused with the name shown as it is spelt, and nothing changes.
TEST_F(CommandLineOnWindows, NamesOfEveryKind) {
    for (std::string name : kNames) {
        SCOPED_TRACE(name);
        const std::string gpx = name + ".gpx", csv = name + ".csv";
        WriteFile(At(gpx), kGpx);

        ProcessResult run = Convert("\"" + gpx + "\"");
        EXPECT_EQ(run.status, 0u) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(ReadFile(At(csv)), kCsv);

        WriteFile(At(csv), kOlder);
        run = Convert("\"" + gpx + "\"");
        EXPECT_EQ(run.status, 1u);
        EXPECT_EQ(run.err, "wayfold-convert: " + csv + ": The output file already exists (use --force to replace it).\r\n");
        EXPECT_EQ(ReadFile(At(csv)), kOlder);

        run = Convert("-f -o \"" + gpx + "\" \"" + gpx + "\"");
        EXPECT_EQ(run.status, 1u);
        EXPECT_EQ(run.err, "wayfold-convert: " + gpx + ": The output file is the input file.\r\n");
        EXPECT_EQ(ReadFile(At(gpx)), kGpx);
    }
}

// The report goes to standard error, a text stream there, beside the CSV in binary on
// standard output; its lines count a CR LF line end once.
TEST_F(CommandLineOnWindows, ReportOnStandardErrorBesideTheCsv) {
    WriteFile(dir_ / "crlf.gpx", "<gpx>\r\n<wpt lat=\"1\" lon=\"2\"><name>A</name></wpt>\r\n<wpt lat=\"3\">\r\n<name>B</name></wpt>\r\n");
    ProcessResult run = Convert("--report -o - crlf.gpx");
    EXPECT_EQ(run.status, 0u) << run.err;
    EXPECT_EQ(run.out, "2,1,A\r\n");
    EXPECT_EQ(run.err, WithCrLf("crlf.gpx:3: skipped: missing latitude or longitude (name \"B\", lat \"3\")\n") + kSummary);
}

TEST_F(CommandLineOnWindows, OutputThatIsTheInputIsRefusedInEverySpelling) {
    fs::create_directories(dir_ / "sub");
    for (std::string name : {std::string("trip"), std::string(kNames[0]), std::string(kNames[3])}) {
        const std::string gpx = name + ".gpx";
        WriteFile(At(gpx), kGpx);
        fs::remove(At("hard link.gpx"));
        ASSERT_TRUE(CreateHardLinkW(At("hard link.gpx").c_str(), At(gpx).c_str(), nullptr));
        std::string full = At(gpx).u8string(), upper = gpx;
        for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        ASSERT_EQ(full.compare(0, 2, "C:"), 0) << full;
        const std::string spellings[] = {gpx, upper, ".\\" + gpx, "sub\\..\\" + gpx, full,
                                         kSecondDrive + full.substr(2), "hard link.gpx"};
        for (const std::string& output : spellings) {
            SCOPED_TRACE(output);
            ProcessResult run = Convert("--force -o \"" + output + "\" \"" + gpx + "\"");
            EXPECT_EQ(run.status, 1u);
            EXPECT_EQ(run.err, "wayfold-convert: " + output + ": The output file is the input file.\r\n");
            EXPECT_EQ(ReadFile(At(gpx)), kGpx);
        }
    }
    // The proposed output reached through another drive letter is an existing file too.
    WriteFile(dir_ / "trip.csv", kOlder);
    std::string viaSecondDrive = kSecondDrive + (dir_ / "trip.gpx").u8string().substr(2);
    ProcessResult run = Convert("\"" + viaSecondDrive + "\"");
    EXPECT_EQ(run.status, 1u);
    EXPECT_NE(run.err.find("trip.csv: The output file already exists"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(dir_ / "trip.csv"), kOlder);
}

// Standard streams redirected to a file by the caller: by a Windows program (handles it
// opened) and, under Wine, by a POSIX shell, whose files reach the program as handles with
// the right file index but no volume serial number.
TEST_F(CommandLineOnWindows, StandardStreamsThatAreTheInputAreRefused) {
    struct Case {
        const char* arguments;
        const char* redirection;  // "<FILE" or ">>FILE"
        unsigned status;
        const char* err;
    } cases[] = {
        {"-f -o trip.gpx -", "<trip.gpx", 1, "wayfold-convert: trip.gpx: The output file is the input file.\r\n"},
        {"-o - trip.gpx", ">>trip.gpx", 1, "wayfold-convert: standard output: The output file is the input file.\r\n"},
        {"-f -o copy.csv -", "<trip.gpx", 0, ""},
        {"-o - trip.gpx", ">>copy.csv", 0, nullptr},  // the summary goes to standard error
    };
    for (bool byPosixShell : {false, true}) {
        if (byPosixShell && !UnderWine()) continue;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(byPosixShell ? "POSIX shell: " : "Windows: ") + c.arguments + " " + c.redirection);
            WriteFile(dir_ / "copy.csv", "");
            ProcessResult run;
            if (byPosixShell) {
                run = ConvertRedirectedByPosixShell(c.arguments, c.redirection);
            } else {
                bool input = c.redirection[0] == '<';
                FileHandle file(dir_ / (c.redirection + (input ? 1 : 2)),
                                input ? GENERIC_READ : FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE);
                Streams streams;
                (input ? streams.input : streams.output) = file.get();
                run = Convert(c.arguments, streams);
            }
            EXPECT_EQ(run.status, c.status);
            if (c.err) {
                EXPECT_EQ(run.err, c.err);
            }
            EXPECT_EQ(ReadFile(dir_ / "trip.gpx"), kGpx);
            EXPECT_EQ(ReadFile(dir_ / "copy.csv"), c.status == 0 ? kCsv : "");
        }
    }
}

// Standard output and standard error are destinations of the call like its CSVs: one that
// goes into a CSV or an input is refused before anything is converted, naming both. The
// handles are made here, as a Windows program makes them (a POSIX shell's handles under
// Wine carry no volume serial number, which real Windows always gives).
TEST_F(CommandLineOnWindows, StandardStreamsThatGoIntoAFileOfTheCallAreRefused) {
    const std::string old = "old rows\r\n";
    const std::string nothing = "; nothing was converted.\r\n";
    WriteFile(dir_ / "a.gpx", kGpx);
    struct Case {
        const char* arguments;
        bool error;          // standard error goes into the file, else standard output
        const char* file;
        std::string message;
    } cases[] = {
        {"--force trip.gpx", false, "trip.csv",
         "wayfold-convert: trip.csv: Standard output goes into this file, the output of trip.gpx" + nothing},
        {"--force a.gpx trip.gpx", false, "trip.csv",
         "wayfold-convert: trip.csv: Standard output goes into this file, the output of trip.gpx" + nothing},
        {"--force --report trip.gpx", true, "trip.csv",
         "wayfold-convert: trip.csv: Standard error goes into this file, the output of trip.gpx" + nothing},
        {"trip.gpx", false, "trip.gpx", "wayfold-convert: trip.gpx: Standard output goes into this input file" + nothing},
        {"a.gpx trip.gpx", true, "trip.gpx",
         "wayfold-convert: trip.gpx: Standard error goes into this input file" + nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string before = std::string(c.file) == "trip.gpx" ? kGpx : old;
        WriteFile(dir_ / c.file, before);
        fs::remove(dir_ / "a.csv");
        ProcessResult run;
        {
            FileHandle file(dir_ / c.file, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE);
            Streams streams;
            (c.error ? streams.error : streams.output) = file.get();
            run = Convert(c.arguments, streams);
        }
        EXPECT_EQ(run.status, 1u);
        EXPECT_EQ(run.err, c.error ? "" : c.message);
        EXPECT_EQ(ReadFile(dir_ / c.file), before + (c.error ? c.message : ""));
        EXPECT_FALSE(fs::exists(dir_ / "a.csv"));
        WriteFile(dir_ / "trip.gpx", kGpx);
    }
}

TEST_F(CommandLineOnWindows, StandardInputAsInput) {
    FileHandle input(dir_ / "trip.gpx", GENERIC_READ, FILE_SHARE_READ);
    ProcessResult run = Convert("-o named.csv -", {input.get(), nullptr, false});
    EXPECT_EQ(run.status, 0u) << run.err;
    EXPECT_EQ(run.out, kSummary);
    EXPECT_EQ(ReadFile(dir_ / "named.csv"), kCsv);

    run = Convert("-");
    EXPECT_EQ(run.status, 2u);
    EXPECT_EQ(run.err.rfind("wayfold-convert: standard input (-) needs -o OUTPUT\r\n", 0), 0u) << run.err;
}

// Without an input, standard input that is no console is converted to standard output, as
// with `-o - -`; a console would wait for typing, and it is the usage error instead.
TEST_F(CommandLineOnWindows, WithoutAnInputItIsAFilter) {
    {
        FileHandle input(dir_ / "trip.gpx", GENERIC_READ, FILE_SHARE_READ);
        ProcessResult run = Convert("", {input.get(), nullptr, false});
        EXPECT_EQ(run.status, 0u) << run.err;
        EXPECT_EQ(run.out, kCsv);
        EXPECT_EQ(run.err, kSummary);
    }
    {
        FileHandle input(dir_ / "trip.gpx", GENERIC_READ, FILE_SHARE_READ);
        ProcessResult run = Convert("-o named.csv", {input.get(), nullptr, false});
        EXPECT_EQ(run.status, 0u) << run.err;
        EXPECT_EQ(run.out, kSummary);
        EXPECT_EQ(ReadFile(dir_ / "named.csv"), kCsv);
    }
    if (GetConsoleOutputCP() == 0) {
        const DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        HANDLE kept[3];
        for (int i = 0; i < 3; ++i) kept[i] = GetStdHandle(streams[i]);
        FreeConsole();
        bool allocated = AllocConsole();
        for (int i = 0; i < 3; ++i) SetStdHandle(streams[i], kept[i]);  // this test's output stays where it went
        if (!allocated || GetConsoleOutputCP() == 0) GTEST_SKIP() << "no console to be had";
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE console = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no console input to be had: " << GetLastError();
    ProcessResult run = Convert("", {console, nullptr, false});
    CloseHandle(console);
    EXPECT_EQ(run.status, 2u);
    EXPECT_EQ(run.err, WithCrLf("wayfold-convert: no input file\nTry 'wayfold-convert --help' for more information.\n"));
    EXPECT_EQ(run.out, "");
}

// The summaries and report lines: in their order when both streams are one file, and a
// summary that cannot be written fails the run. The streams are made by a Windows program
// and, under Wine, by a POSIX shell.
TEST_F(CommandLineOnWindows, SummariesAndReportsOnTheStandardStreams) {
    WriteFile(dir_ / "second.gpx", kGpx);
    const std::string reportAndSummary = "trip.gpx:1: skipped: missing latitude or longitude (name \"C\", lat \"3\")\r\n"
                                         "trip.gpx -> trip.csv\r\n" + kCounts +
                                         "second.gpx:1: skipped: missing latitude or longitude (name \"C\", lat \"3\")\r\n"
                                         "second.gpx -> second.csv\r\n" + kSummary;  // the credit once, at the end
    {
        SCOPED_TRACE("Windows: >both.txt 2>&1");
        {
            SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
            HANDLE both = CreateFileW((dir_ / "both.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                      0, nullptr);
            Streams streams;
            streams.output = streams.error = both;
            ProcessResult run = Convert("-f --report trip.gpx second.gpx", streams);
            CloseHandle(both);
            EXPECT_EQ(run.status, 0u);
        }
        EXPECT_EQ(ReadFile(dir_ / "both.txt"), reportAndSummary);
    }
    {
        SCOPED_TRACE("Windows: standard output a pipe that nobody reads");
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE read = nullptr, write = nullptr;
        ASSERT_TRUE(CreatePipe(&read, &write, &inherit, 0));
        CloseHandle(read);
        Streams streams;
        streams.output = write;
        ProcessResult run = Convert("-f trip.gpx", streams);
        CloseHandle(write);
        EXPECT_EQ(run.status, 1u);
        EXPECT_EQ(run.err, "wayfold-convert: standard output: " + SystemText(ERROR_NO_DATA) + "\r\n");
    }
    {
        SCOPED_TRACE("Windows: no standard output and no standard error, --report");
        Streams streams;
        streams.output = streams.error = INVALID_HANDLE_VALUE;
        ProcessResult run = Convert("-f --report trip.gpx", streams);
        EXPECT_EQ(run.status, 0u);
        EXPECT_EQ(ReadFile(dir_ / "trip.csv"), kCsv);
    }
    if (!UnderWine()) return;
    struct Case {
        const char* arguments;
        const char* redirection;
        unsigned status;
        std::string err;
        std::string csv;  // the summary is written before the CSV is made: a lost one leaves none
    } cases[] = {
        {"-f --report trip.gpx second.gpx", ">both.txt 2>&1", 0, "", kCsv},
        {"-f trip.gpx", ">/dev/full", 1, "wayfold-convert: standard output: No space left on device\r\n", ""},
        {"-f --report trip.gpx", "<&- 2>&-", 0, "", kCsv},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("POSIX shell: ") + c.arguments + " " + c.redirection);
        fs::remove(dir_ / "trip.csv");
        ProcessResult run = ConvertRedirectedByPosixShell(c.arguments, c.redirection);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(ReadFile(dir_ / "trip.csv"), c.csv);
    }
    EXPECT_EQ(ReadFile(dir_ / "both.txt"), reportAndSummary);
}

// A file open in another program that shares it with nobody (the CSV in a spreadsheet), the
// output or the input: the message says so, and no file changes. (A lock on a file's bytes
// would say the same, but Wine does not stop another process's reads at a lock.)
TEST_F(CommandLineOnWindows, FilesInUseByAnotherProgram) {
    WriteFile(dir_ / "trip.csv", kOlder);
    const std::string inUse = "The file is open in another program. Close it there and try again.\r\n";
    struct Case {
        const char* held;
        DWORD sharing;  // what the other program lets others do
        const char* arguments;
        std::string err;
    } cases[] = {
        {"trip.csv", 0, "--force trip.gpx", "wayfold-convert: trip.csv: " + inUse},
        // Writing is shared, deleting is not: the CSV cannot be replaced by a whole new one,
        // and is not written in place behind the other program's back either.
        {"trip.csv", FILE_SHARE_READ | FILE_SHARE_WRITE, "--force trip.gpx", "wayfold-convert: trip.csv: " + inUse},
        {"trip.gpx", 0, "--force -o other.csv trip.gpx", "wayfold-convert: trip.gpx: " + inUse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        FileHandle held(dir_ / c.held, GENERIC_READ, c.sharing, false);
        ASSERT_NE(held.get(), INVALID_HANDLE_VALUE);
        ProcessResult run = Convert(c.arguments);
        EXPECT_EQ(run.status, 1u);
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(ReadFile(dir_ / "trip.csv"), kOlder);
    EXPECT_EQ(ReadFile(dir_ / "trip.gpx"), kGpx);
    EXPECT_FALSE(fs::exists(dir_ / "other.csv"));
}

// When the output cannot be opened for writing (here: held open by another program that
// lets others only read), the refusal that applies is still given rather than the system's
// error, and nothing changes.
TEST_F(CommandLineOnWindows, RefusalsComeBeforeTheSystemsError) {
    WriteFile(dir_ / "trip.csv", kOlder);
    struct Case {
        const char* held;
        const char* arguments;
        const char* err;
    } cases[] = {
        {"trip.csv", "trip.gpx", "wayfold-convert: trip.csv: The output file already exists (use --force to replace it).\r\n"},
        {"trip.gpx", "--force -o trip.gpx trip.gpx", "wayfold-convert: trip.gpx: The output file is the input file.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        FileHandle held(dir_ / c.held, GENERIC_READ, FILE_SHARE_READ, false);
        ASSERT_NE(held.get(), INVALID_HANDLE_VALUE);
        ProcessResult run = Convert(c.arguments);
        EXPECT_EQ(run.status, 1u);
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(ReadFile(dir_ / "trip.gpx"), kGpx);
    EXPECT_EQ(ReadFile(dir_ / "trip.csv"), kOlder);
}

// The shell hands wildcards over as they are; the program expands them, in byte order, by
// the long names only, in any letter case as the file system compares names. With -o the
// matches count as inputs: more than one is a usage error, and nothing is written.
TEST_F(CommandLineOnWindows, WildcardsAreExpandedByTheProgram) {
    const std::string japanese = std::string(kNames[3]) + ".gpx";
    WriteFile(At(japanese), kGpx);
    fs::create_directories(dir_ / "maps");
    WriteFile(dir_ / "maps" / "b.GPX", kGpx);
    WriteFile(dir_ / "maps" / "a.GPX", kGpx);
    WriteFile(dir_ / "c.gpxold", kGpx);  // "*.gpx" matches its short name (C~1.GPX) only
    struct Case {
        const char* arguments;
        std::vector<std::string> outputs;
    } cases[] = {
        {"*.gpx", {"trip.csv", std::string(kNames[3]) + ".csv"}},
        {"maps\\*.GPX", {"maps\\a.csv", "maps\\b.csv"}},
        {"T?IP.GPX", {"trip.csv"}},
        {"maps\\?.gpx", {"maps\\a.csv", "maps\\b.csv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        ProcessResult run = Convert(c.arguments, {nullptr, nullptr, true});
        EXPECT_EQ(run.status, 0u) << run.err;
        std::string listed;
        for (const std::string& output : c.outputs) {
            EXPECT_EQ(ReadFile(At(output)), kCsv) << output;
            fs::remove(At(output));
            std::string input = output.substr(0, output.size() - 4) + (output.rfind("maps", 0) == 0 ? ".GPX" : ".gpx");
            if (c.outputs.size() > 1) listed += input + " -> " + output + "\r\n";  // a call of one input names none
            listed += kCounts;
        }
        EXPECT_EQ(run.out, listed + kCredit);
    }
    ProcessResult run = Convert("none*.gpx", {nullptr, nullptr, true});
    EXPECT_EQ(run.status, 1u);
    EXPECT_EQ(run.err.rfind("wayfold-convert: none*.gpx: ", 0), 0u) << run.err;

    for (const char* arguments : {"-f -o out.csv *.gpx", "-f -o out.csv trip.gpx maps\\*.gpx"}) {
        SCOPED_TRACE(arguments);
        run = Convert(arguments, {nullptr, nullptr, true});
        EXPECT_EQ(run.status, 2u);
        EXPECT_EQ(run.err.rfind("wayfold-convert: -o allows one input file only\r\n", 0), 0u) << run.err;
        EXPECT_FALSE(fs::exists(dir_ / "out.csv"));
    }
}

// Two inputs whose outputs would be one new file are refused before anything is written:
// names that differ in letter case only are one name, and a path past MAX_PATH is known as
// well as a short one.
TEST_F(CommandLineOnWindows, TwoInputsThatWouldWriteOneNewFileAreRefused) {
    const std::string folder(120, 'd');
    const std::string longFolder = dir_.u8string() + "\\" + folder + "\\" + folder;
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + dir_.wstring() + L"\\" + Wide(folder)).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + Wide(longFolder)).c_str(), nullptr));
    ASSERT_TRUE(CopyFileW((dir_ / "trip.gpx").c_str(), (L"\\\\?\\" + Wide(longFolder + "\\trip.gpx")).c_str(), TRUE));
    const std::string longRelative = folder + "\\" + folder + "\\trip.gpx";
    WriteFile(At("Z\xC3\xBCrich.gpx"), kGpx);
    ASSERT_GE(longFolder.size() + 9, 260u);
    struct Case {
        std::string arguments, first, second, output;
    } cases[] = {
        {"-f trip.gpx TRIP.GPX", "trip.gpx", "TRIP.GPX", "trip.csv"},
        {"-f \"Z\xC3\xBCrich.gpx\" \"Z\xC3\x9CRICH.GPX\"", "Z\xC3\xBCrich.gpx", "Z\xC3\x9CRICH.GPX", "Z\xC3\xBCrich.csv"},  // ü, Ü
        {"-f \"" + longFolder + "\\trip.gpx\" \"" + longRelative + "\"", longFolder + "\\trip.gpx", longRelative,
         longFolder + "\\trip.csv"},
        {"-f \"" + longRelative + "\" \"" + longFolder + "\\TRIP.GPX\"", longRelative, longFolder + "\\TRIP.GPX",
         longRelative.substr(0, longRelative.size() - 3) + "csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        ProcessResult run = Convert(c.arguments);
        EXPECT_EQ(run.status, 1u);
        EXPECT_EQ(run.err, "wayfold-convert: " + c.output + ": Both " + c.first + " and " + c.second +
                               " would write this output file; nothing was converted.\r\n");
        const std::wstring longCsv = L"\\\\?\\" + Wide(longFolder + "\\trip.csv");
        EXPECT_EQ(GetFileAttributesW(longCsv.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_FALSE(fs::exists(dir_ / "trip.csv"));
        EXPECT_FALSE(fs::exists(At("Z\xC3\xBCrich.csv")));
        DeleteFileW(longCsv.c_str());  // what a failure left, so that it fails no other case
        fs::remove(dir_ / "trip.csv");
        fs::remove(At("Z\xC3\xBCrich.csv"));
    }
    // The folder's own removal takes no path this long.
    std::wstring path = L"\\\\?\\" + Wide(longFolder);
    DeleteFileW((path + L"\\trip.gpx").c_str());
    for (int level = 0; level < 2; ++level, path.resize(path.rfind(L'\\'))) EXPECT_TRUE(RemoveDirectoryW(path.c_str()));
}

// Every failure names the path and a reason a user can act on: ours, the C library's for the
// common ones, else the system's own text, never a bare "Invalid argument". Devices by their
// reserved names are never opened as inputs (reading AUX waits for ever), NUL stays an output.
TEST_F(CommandLineOnWindows, ErrorsNameThePathAndTheReason) {
    WriteFile(dir_ / "trip.csv", kOlder);
    fs::create_directories(dir_ / "folder.csv");
    const std::string invalidName = SystemText(ERROR_INVALID_NAME);
    struct Case {
        std::string arguments;
        unsigned status;
        std::string err;
    } cases[] = {
        {"notes.txt", 1, "wayfold-convert: notes.txt: This is not a GPX file.\r\n"},
        {"missing.gpx", 1, "wayfold-convert: missing.gpx: No such file or directory\r\n"},
        {"none*.gpx", 1, "wayfold-convert: none*.gpx: No such file or directory\r\n"},
        {"trip.gpx", 1, "wayfold-convert: trip.csv: The output file already exists (use --force to replace it).\r\n"},
        {"-o no\\such\\out.csv trip.gpx", 1, "wayfold-convert: no\\such\\out.csv: No such file or directory\r\n"},
        {"-o folder.csv trip.gpx", 1, "wayfold-convert: folder.csv: Permission denied\r\n"},
        {"-o bad<name.csv trip.gpx", 1, "wayfold-convert: bad<name.csv: " + invalidName + "\r\n"},
        {"-o \"a|b.csv\" trip.gpx", 1, "wayfold-convert: a|b.csv: " + invalidName + "\r\n"},
        {"-o \"\" trip.gpx", 2, "wayfold-convert: empty argument of -o\r\nTry 'wayfold-convert --help' for more information.\r\n"},
        {"aux.gpx", 1, "wayfold-convert: aux.gpx: This is a device, not a file.\r\n"},
        {"-o nul.csv nul.gpx", 1, "wayfold-convert: nul.gpx: This is a device, not a file.\r\n"},
        {"-o x.csv sub\\con.gpx", 1, "wayfold-convert: sub\\con.gpx: This is a device, not a file.\r\n"},
        {"-o NUL trip.gpx", 0, kSummary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        ProcessResult run = Convert(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(c.status == 0 ? run.out : run.err, c.err);
    }
    EXPECT_EQ(ReadFile(dir_ / "trip.csv"), kOlder);
    // No failure left a file behind.
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) names.push_back(entry.path().filename().u8string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder.csv", "trip.csv", "trip.gpx"}));
}

// The output is named from the input's file name, in the input's folder: the first ".gpx" of
// the name in any letter case becomes ".csv"; "\\" and "/" separate folders, and a drive
// ("C:trip.gpx", the current folder of drive C:) is no part of the name.
TEST_F(CommandLineOnWindows, OutputIsNamedBesideTheInput) {
    struct Case {
        std::string argument;  // the input as given
        std::string file;      // the input made in the test folder
        const char* output;    // nullptr: refused as no GPX file
    } cases[] = {
        {"my.gpxfiles\\trip.gpx", "my.gpxfiles\\trip.gpx", "my.gpxfiles\\trip.csv"},
        {"my.gpxfiles/trip.gpx", "my.gpxfiles\\trip.gpx", "my.gpxfiles\\trip.csv"},
        {"Trip.Gpx", "Trip.Gpx", "Trip.csv"},
        {"trip.gpx.bak", "trip.gpx.bak", "trip.csv"},
        {"a.GPX\\b.gPx", "a.GPX\\b.gPx", "a.GPX\\b.csv"},
        {dir_.root_name().u8string() + "drive.Gpx", "drive.Gpx", "drive.csv"},
        {"old.gpx\\notes.txt", "old.gpx\\notes.txt", nullptr},
        {"old.gpx/notes.txt", "old.gpx\\notes.txt", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        fs::create_directories(At(c.file).parent_path());
        WriteFile(At(c.file), kGpx);
        ProcessResult run = Convert("\"" + c.argument + "\"");
        if (c.output) {
            EXPECT_EQ(run.status, 0u) << run.err;
            EXPECT_EQ(ReadFile(At(c.output)), kCsv);
            fs::remove(At(c.output));
        } else {
            EXPECT_EQ(run.status, 1u);
            EXPECT_EQ(run.err, "wayfold-convert: " + c.argument + ": This is not a GPX file.\r\n");
        }
        fs::remove(At(c.file));
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) {  // nothing written elsewhere
            EXPECT_FALSE(entry.is_regular_file() && entry.path().extension() == ".csv") << entry.path().u8string();
        }
    }
}

// "/?", "-?" and "/h" are the Windows spellings of --help; the options are taken as getopt_long
// takes them (grouped, attached, "=", shortened), --quiet and the exit statuses as elsewhere.
TEST_F(CommandLineOnWindows, OptionSyntaxAndTheWindowsHelp) {
    ProcessResult help = Convert("--help");
    EXPECT_EQ(help.out.rfind("Usage: wayfold-convert", 0), 0u) << help.out;
    const std::string tryHelp = WithCrLf("Try 'wayfold-convert --help' for more information.\n");
    const std::string report = WithCrLf("trip.gpx:1: skipped: missing latitude or longitude (name \"C\", lat \"3\")\n");
    struct Case {
        const char* arguments;
        unsigned status;
        std::string out, err;
        const char* csvFile;  // holds kCsv afterwards; trip.csv stays as it was otherwise
    } cases[] = {
        {"/?", 0, help.out, "", nullptr},
        {"-?", 0, help.out, "", nullptr},
        {"/h", 0, help.out, "", nullptr},
        {"trip.gpx /?", 0, help.out, "", nullptr},
        {"-fr trip.gpx", 0, kSummary, report, "trip.csv"},
        {"-fox.csv trip.gpx", 0, kSummary, "", "x.csv"},
        {"--output=x.csv trip.gpx", 0, kSummary, "", "x.csv"},
        {"--out x.csv trip.gpx", 0, kSummary, "", "x.csv"},
        {"-qo- trip.gpx", 0, kCsv, "", nullptr},
        {"--f --q trip.gpx", 0, "", "", "trip.csv"},
        {"-q missing.gpx", 1, "", WithCrLf("wayfold-convert: missing.gpx: No such file or directory\n"), nullptr},
        {"-- /?", 1, "", WithCrLf("wayfold-convert: /?: This is not a GPX file.\n"), nullptr},
        {"-fz trip.gpx", 2, "", WithCrLf("wayfold-convert: unknown option: -z (in -fz)\n") + tryHelp, nullptr},
        {"trip.gpx -fo", 2, "", WithCrLf("wayfold-convert: option requires an argument: -o\n") + tryHelp, nullptr},
        {"maps", 1, "", WithCrLf("wayfold-convert: maps: This is a folder; to convert the GPX files in it, give maps\\*.gpx\n"),
         nullptr},
    };
    fs::create_directories(dir_ / "maps");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        WriteFile(dir_ / "trip.csv", kOlder);
        ProcessResult run = Convert(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        if (c.csvFile) {
            EXPECT_EQ(ReadFile(dir_ / c.csvFile), kCsv);
        }
        if (!c.csvFile || std::string(c.csvFile) != "trip.csv") {
            EXPECT_EQ(ReadFile(dir_ / "trip.csv"), kOlder);
        }
        fs::remove(dir_ / "x.csv");
    }
    // An unknown kernel is a usage error, never an abort.
    SetEnvironmentVariableW(L"WAYFOLD_KERNEL", L"avx9");
    ProcessResult run = Convert("-f trip.gpx");
    SetEnvironmentVariableW(L"WAYFOLD_KERNEL", nullptr);
    EXPECT_EQ(run.status, 2u);
    EXPECT_EQ(run.err.rfind("wayfold-convert: WAYFOLD_KERNEL=avx9: no such kernel; the kernels are plain", 0), 0u) << run.err;
}

// Paths past MAX_PATH (260 characters) are read and written in the "\\?\" form, relative
// ones and full ones alike.
TEST_F(CommandLineOnWindows, PathsLongerThanMaxPath) {
    const std::string folder(120, 'd');
    const std::string relative = folder + "\\" + folder + "\\" + folder + "\\trip.gpx";
    const std::string full = dir_.u8string() + "\\" + relative;
    ASSERT_GT(full.size(), 400u);
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + dir_.wstring() + L"\\" + Wide(folder)).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + dir_.wstring() + L"\\" + Wide(folder + "\\" + folder)).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + Wide(full.substr(0, full.size() - 9))).c_str(), nullptr));
    ASSERT_TRUE(CopyFileW((dir_ / "trip.gpx").c_str(), (L"\\\\?\\" + Wide(full)).c_str(), TRUE));
    for (const std::string& input : {relative, full}) {
        SCOPED_TRACE(input);
        ProcessResult run = Convert("-f \"" + input + "\"");
        EXPECT_EQ(run.status, 0u) << run.err;
        EXPECT_EQ(run.out, kSummary);
        EXPECT_EQ(ReadFile(L"\\\\?\\" + Wide(full.substr(0, full.size() - 3) + "csv")), kCsv);
        run = Convert("-o \"" + input + "\" \"" + full + "\"");
        EXPECT_EQ(run.status, 1u);
        EXPECT_EQ(run.err, "wayfold-convert: " + input + ": The output file is the input file.\r\n");
    }
    // The folder's own removal takes no path this long.
    std::wstring path = L"\\\\?\\" + Wide(full);
    DeleteFileW(path.c_str());
    DeleteFileW((path.substr(0, path.size() - 3) + L"csv").c_str());
    for (int level = 0; level < 3; ++level) {
        path.resize(path.rfind(L'\\'));
        EXPECT_TRUE(RemoveDirectoryW(path.c_str()));
    }
}

// The manifest's UTF-8, asked of the running program itself.
TEST_F(CommandLineOnWindows, ActiveCodePageIsUtf8) {
    WaitingConverter converter(dir_);
    ASSERT_TRUE(converter.process()) << "CreateProcessW: error " << converter.startError();
    EXPECT_EQ(wayfold::test::ActiveCodePageOf(converter.process()), 65001u);
    EXPECT_EQ(wayfold::test::ActiveCodePageOf(GetCurrentProcess()), GetACP());  // the question reaches the process asked
    EXPECT_EQ(converter.Finish(), 0u);
}

// The console shows the messages in UTF-8 while the program runs and has its own code page
// back after. The program shares the test's console: started from a pipe, Wine gives the test
// one without a code page, so it takes a console of its own for the rest of the run.
TEST_F(CommandLineOnWindows, ConsoleCodePageIsUtf8WhileItRunsAndGivenBack) {
    const UINT original = GetConsoleOutputCP();
    if (original == 0) {
        const DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        HANDLE kept[3];
        for (int i = 0; i < 3; ++i) kept[i] = GetStdHandle(streams[i]);
        FreeConsole();
        bool allocated = AllocConsole();
        for (int i = 0; i < 3; ++i) SetStdHandle(streams[i], kept[i]);  // this test's output stays where it went
        if (!allocated || GetConsoleOutputCP() == 0) GTEST_SKIP() << "no console to be had";
    }
    const UINT before = 850;
    ASSERT_TRUE(SetConsoleOutputCP(before));
    {
        // Under Wine a start into a console that AllocConsole has just made failed now and
        // then (1 run in 7, not reproduced since): a failed start is tried again, and every
        // error is kept, so that a start that keeps failing still fails the test with them.
        std::unique_ptr<WaitingConverter> converter;
        std::string startErrors;
        for (int attempt = 0; attempt < 3; ++attempt) {
            converter = std::make_unique<WaitingConverter>(dir_);
            if (converter->process()) break;
            startErrors += " " + std::to_string(converter->startError());
            converter.reset();
            Sleep(200);
        }
        ASSERT_TRUE(converter) << "CreateProcessW: errors" << startErrors;
        for (DWORD waited = 0; GetConsoleOutputCP() == before && waited < 30000; waited += 10) Sleep(10);
        EXPECT_EQ(GetConsoleOutputCP(), 65001u);
        EXPECT_EQ(converter->Finish(), 0u);
    }
    EXPECT_EQ(GetConsoleOutputCP(), before);
    if (original != 0) SetConsoleOutputCP(original);
}

}  // namespace
